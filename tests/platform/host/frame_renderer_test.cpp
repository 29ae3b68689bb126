#include "platform/host/frame_renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/host/host_console_terminfo.h"
#include "tests/platform/host/terminal_model.h"

namespace zarnok {
namespace {

using test::TerminalModel;

constexpr int kAnsiOf[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // PC colour order to ANSI

FrameRenderer::Glyphs Utf8Glyphs() {
  FrameRenderer::Glyphs g;
  for (int c = 0; c < 256; ++c) g[static_cast<std::size_t>(c)] = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
  return g;
}

// The terminal types the renderer is tried on, and what sets them apart.
struct Terminal {
  const char* name;
  bool margins_off_removed = false;  // as if the entry had no rmam/smam
  bool glitch_removed = false;       // as if the entry had no xenl
};

TerminalCaps CapsOf(const Terminal& t) {
  TerminalCaps caps = LoadTerminalCaps(t.name);
  if (t.margins_off_removed) caps.margins_off = caps.margins_on = "";
  if (t.glitch_removed) caps.newline_glitch = false;
  return caps;
}

// A renderer, the screen it draws and a model of the terminal it draws on.
struct Rig : BeepSink {
  Rig(const Terminal& t, int rows = 25, int cols = 80)
      : caps(CapsOf(t)), renderer(caps, Utf8Glyphs(), rows, cols), term(rows, cols, caps.newline_glitch) {
    screen.setBeepSink(this);
  }
  void beep() override { renderer.ringBell(); }
  // Draws a frame, feeds it to the terminal and returns it.
  std::string frame() {
    std::string bytes(renderer.render(screen));
    term.feed(bytes);
    return bytes;
  }
  // What the terminal should show for a cell of the screen.
  TerminalModel::Cell expected(const TextScreen::Cell& cell) const {
    TerminalModel::Cell want;
    want.ch = Cp437ToUnicode(cell.ch);
    const int fg = cell.attr & 15, bg = (cell.attr >> 4) & 7;
    const bool bit7 = (cell.attr & 0x80) != 0;
    // Bit 7 blinks, or makes the background bright where the terminal has bright colours.
    want.blink = bit7 && !screen.brightBackgrounds();
    if (caps.colours == 16) {
      want.fg = kAnsiOf[fg & 7] + (fg & 8);
      want.bg = kAnsiOf[bg] + (bit7 && screen.brightBackgrounds() ? 8 : 0);
    } else if (caps.colours == 8) {
      want.fg = kAnsiOf[fg & 7];
      want.bg = kAnsiOf[bg];
      want.bold = (fg & 8) != 0;
    } else {
      want.bold = (fg & 8) != 0;
      want.reverse = bg != 0;
    }
    return want;
  }
  // Every cell of the visible page, and the cursor, as the terminal shows them.
  void expectTerminalMatches(bool bottom_right_drawable = true) {
    ASSERT_EQ(term.unknown(), "");
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      for (int c = 1; c <= TextScreen::kCols; ++c) {
        if (!bottom_right_drawable && r == 25 && c == 80) continue;
        const TerminalModel::Cell want = expected(screen.cell(screen.visiblePage(), r, c));
        const TerminalModel::Cell& got = term.at(r, c);
        ASSERT_TRUE(got.ch == want.ch && got.fg == want.fg && got.bg == want.bg && got.bold == want.bold &&
                    got.blink == want.blink && got.reverse == want.reverse)
            << "cell " << r << "," << c << ": shows U+" << std::hex << static_cast<unsigned>(got.ch) << " fg "
            << std::dec << got.fg << " bg " << got.bg << " bold " << got.bold << " blink " << got.blink << " rev "
            << got.reverse << ", screen has code " << static_cast<int>(screen.cell(screen.visiblePage(), r, c).ch)
            << " attr " << static_cast<int>(screen.cell(screen.visiblePage(), r, c).attr);
      }
    }
    if (!caps.show_cursor.empty() && !caps.hide_cursor.empty()) {
      EXPECT_EQ(term.cursorShown(), screen.cursorVisible());
    }
    if (screen.cursorVisible()) {
      EXPECT_EQ(term.row(), screen.visibleRow());
      EXPECT_EQ(term.col(), screen.visibleCol());
    }
  }

  TextScreen screen;
  TerminalCaps caps;
  FrameRenderer renderer;
  TerminalModel term;
};

// One random thing a program or a remote does to the screen.
void RandomChange(TextScreen& s, std::mt19937& rng) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  switch (pick(0, 12)) {
    case 0:
    case 1:
    case 2: {  // text of any codes, control codes included
      std::string text(static_cast<std::size_t>(pick(1, 120)), ' ');
      for (char& ch : text) ch = static_cast<char>(pick(0, 3) == 0 ? pick(0, 255) : pick(32, 126));
      s.write(text);
      break;
    }
    case 3: s.setColors(pick(0, 31), pick(0, 7)); break;
    case 4: s.locate(pick(1, 25), pick(1, 80)); break;
    case 5: s.setCursorVisible(pick(0, 3) != 0); break;
    case 6: s.scrollRowsUp(pick(1, 25), pick(1, 25), pick(1, 5)); break;
    case 7: s.scrollRowsDown(pick(1, 25), pick(1, 25), pick(1, 5)); break;
    case 8: s.fillRect(pick(1, 25), pick(1, 80), pick(1, 25), pick(1, 80), {static_cast<std::uint8_t>(pick(0, 255)), static_cast<std::uint8_t>(pick(0, 255))}); break;
    case 9: s.setMode(0, 0, pick(0, 3), pick(0, 1) == 0 ? s.visiblePage() : pick(0, 3)); break;
    case 10: s.locate(25, pick(70, 80)); s.writeGlyphs(std::string(static_cast<std::size_t>(pick(1, 12)), static_cast<char>(pick(0, 255)))); break;
    case 11: s.setBrightBackgrounds(pick(0, 3) == 0); break;  // iCE colours on or off
    default: s.write("\r\n"); break;
  }
}

class FrameRendererOnTerminalTypes : public ::testing::TestWithParam<Terminal> {};

TEST_P(FrameRendererOnTerminalTypes, WhatTheTerminalShowsFollowsTheScreenFrameByFrame) {
  Rig rig(GetParam());
  const bool bottom_right = !rig.caps.auto_margins || rig.caps.newline_glitch || !rig.caps.margins_off.empty();
  rig.frame();
  EXPECT_EQ(rig.term.altScreen(), !rig.caps.enter_screen.empty());
  std::mt19937 rng(20261220);
  for (int frame = 0; frame < 400; ++frame) {
    const int changes = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int i = 0; i < changes; ++i) RandomChange(rig.screen, rng);
    rig.frame();
    SCOPED_TRACE(frame);
    rig.expectTerminalMatches(bottom_right);
    if (HasFatalFailure()) return;
    ASSERT_EQ(rig.term.scrolls(), 0) << "the terminal scrolled by itself";
  }
  rig.term.feed(rig.renderer.leaveSequence());
  EXPECT_FALSE(rig.term.altScreen());
  EXPECT_TRUE(rig.term.cursorShown());
}

INSTANTIATE_TEST_SUITE_P(, FrameRendererOnTerminalTypes,
                         ::testing::Values(Terminal{"xterm-256color"}, Terminal{"tmux-256color"}, Terminal{"xterm"},
                                           Terminal{"vt100"}, Terminal{"ansi"},
                                           Terminal{"xterm", false, true},  // wraps at once, has rmam
                                           Terminal{"vt100", true, true}),  // wraps at once, no rmam
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = c == '-' ? '_' : c;
                           if (info.param.glitch_removed) name += "_wrapping_at_once";
                           if (info.param.margins_off_removed) name += "_without_rmam";
                           return name;
                         });

TEST(FrameRendererTest, SendsNothingWhenNothingChangedAndLittleForALittleChange) {
  Rig rig({"xterm-256color"});
  rig.screen.setColors(14, 1);
  rig.screen.clear();
  rig.screen.write("A full colour screen\r\n");
  EXPECT_TRUE(rig.renderer.stale(rig.screen));
  const std::string first = rig.frame();
  EXPECT_GT(first.size(), 2000u);
  EXPECT_FALSE(rig.renderer.stale(rig.screen));
  EXPECT_EQ(rig.frame(), "");

  rig.screen.locate(10, 40);
  rig.screen.write("x");
  const std::string one = rig.frame();
  EXPECT_LE(one.size(), 24u) << testing::PrintToString(one);  // move, the glyph, the cursor back
  rig.expectTerminalMatches();

  rig.screen.locate(10, 40);  // the same cell again, same glyph: nothing to send but the cursor
  rig.screen.write("x");
  EXPECT_LE(rig.frame().size(), 10u);
  rig.expectTerminalMatches();
}

TEST(FrameRendererTest, ABellIsRungOncePerFrameHoweverOftenItCame) {
  Rig rig({"xterm-256color"});
  rig.frame();
  rig.screen.write(std::string(500, '\a'));
  EXPECT_TRUE(rig.renderer.stale(rig.screen));
  rig.frame();
  EXPECT_EQ(rig.term.bells(), 1);
  rig.screen.write("ding\a\a");
  rig.frame();
  EXPECT_EQ(rig.term.bells(), 2);
  EXPECT_EQ(rig.frame(), "");
  EXPECT_EQ(rig.term.bells(), 2);
}

TEST(FrameRendererTest, WorkOnAHiddenPageSendsNothingUntilThePageIsShown) {
  Rig rig({"xterm-256color"});
  rig.screen.write("page zero");
  rig.frame();
  rig.screen.setMode(0, 0, 1, 0);
  rig.screen.locate(12, 12);
  rig.screen.write("page one\r\n\fon page one");
  rig.screen.scrollRowsUp(1, 24, 2);
  EXPECT_FALSE(rig.renderer.stale(rig.screen));
  EXPECT_EQ(rig.frame(), "");
  rig.screen.setMode(0, 0, 1, 1);
  rig.frame();
  rig.expectTerminalMatches();
  EXPECT_EQ(rig.term.row(), 1);
  EXPECT_EQ(rig.term.col(), 12);
}

TEST(FrameRendererTest, AfterAResizeEverythingIsDrawnAgainWithinTheNewSize) {
  Rig rig({"xterm-256color"});
  rig.screen.setColors(15, 4);
  rig.screen.clear();
  for (int r = 1; r <= 25; ++r) rig.screen.fillRect(r, 1, r, 80, {static_cast<std::uint8_t>('A' + r), 0x4F});
  rig.frame();

  // Smaller than the screen: not a cropped screen but a word of what is needed, centred, and
  // nothing addressed outside the terminal; later changes send nothing more.
  const struct {
    int rows, cols;
    std::vector<std::string> shown;  // the message's rows, from the first
    int first_row;
  } sizes[] = {
      {20, 70, {"zarnok needs a terminal of 80x25;", "this one is 70x20.", "Make the window larger."}, 9},
      {24, 80, {"zarnok needs a terminal of 80x25;", "this one is 80x24.", "Make the window larger."}, 11},
      {3, 20, {"zarnok needs a termi", "this one is 20x3.", "Make the window lar"}, 1},  // the last cell left alone
  };
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.cols) + "x" + std::to_string(size.rows));
    TerminalModel small(size.rows, size.cols, true);
    rig.renderer.resize(size.rows, size.cols);
    small.feed(std::string(rig.renderer.render(rig.screen)));
    EXPECT_EQ(small.unknown(), "");
    EXPECT_EQ(small.scrolls(), 0);
    EXPECT_FALSE(small.cursorShown());
    for (std::size_t i = 0; i < size.shown.size(); ++i) {
      const int row = size.first_row + static_cast<int>(i);
      std::u32string text;
      for (int c = 1; c <= size.cols; ++c) text += small.at(row, c).ch;
      const std::string& want = size.shown[i];
      const std::size_t at = text.find(std::u32string(want.begin(), want.end()));
      ASSERT_NE(at, std::u32string::npos) << "row " << row << ": " << want;
      const std::size_t left = at, right = static_cast<std::size_t>(size.cols) - at - want.size();
      EXPECT_LE(left > right ? left - right : right - left, 1u) << "centred: row " << row;
    }
    for (int c = 1; c <= size.cols; ++c) EXPECT_NE(small.at(size.rows, c).ch, U'U');  // no screen cell
    rig.screen.write("more");
    EXPECT_EQ(rig.renderer.render(rig.screen), "");
  }

  // Back to the full size: a new terminal state, drawn whole from a cleared screen.
  rig.renderer.resize(25, 80);
  rig.term = TerminalModel(25, 80, true);
  rig.term.feed("garbage left by another program");
  rig.frame();
  rig.expectTerminalMatches();
}

TEST(FrameRendererTest, ALargerTerminalShowsTheScreenAtItsTopLeft) {
  Rig rig({"xterm-256color"}, 40, 132);
  rig.screen.locate(25, 80);
  rig.screen.writeGlyphs("Z");  // wraps and scrolls the screen's own rows
  rig.screen.locate(25, 80);
  rig.screen.writeGlyphs("\xDB");
  rig.frame();
  EXPECT_EQ(rig.term.unknown(), "");
  EXPECT_EQ(rig.term.at(25, 80).ch, U'\u2588');
  EXPECT_EQ(rig.term.at(25, 81).ch, U' ');
  EXPECT_EQ(rig.term.at(26, 1).ch, U' ');
  EXPECT_EQ(rig.term.scrolls(), 0);
}

}  // namespace
}  // namespace zarnok
