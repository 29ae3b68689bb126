// Floods through each display mode into two screens: one holds the lines that scroll in at the
// bottom and so never draws those that scroll off before anyone looks, the other draws every line
// as it comes. At any point of a flood the frame drawn from either is the same, and so is all the
// rest the text does: bells, replies to the remote, tunes, the cursor, the colours, the pages.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/display/ansi_display.h"
#include "core/display/ibm3101.h"
#include "core/display/pcjr_display.h"
#include "platform/host/frame_renderer.h"
#include "platform/host/host_console_terminfo.h"

namespace zarnok {
namespace {

// Gives the renderer one UTF-8 string for each of the 256 byte values. The index comes from the
// int counter and not from the char, which is negative above 127 where char is signed.
FrameRenderer::Glyphs Utf8Glyphs() {
  FrameRenderer::Glyphs g;
  for (int c = 0; c < 256; ++c) g[static_cast<std::size_t>(c)] = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
  return g;
}

enum class Mode { Pcjr, Ansi, Ibm3101 };

// One screen with its display mode, and everything the mode sends beyond the screen.
struct Side final : BeepSink, DisplayOutlet {
  // The screen's setting is made before the display exists, so no text can reach the screen under
  // the other setting. The 3101 mode is given no outlet, so its replies and tunes stay empty on
  // both sides and only the screen and the bells tell them apart.
  Side(Mode mode, bool skip) : renderer(LoadTerminalCaps("xterm-256color"), Utf8Glyphs(), 25, 80) {
    screen.setSkipUnseen(skip);
    switch (mode) {
      case Mode::Pcjr: display = std::make_unique<PcjrDisplay>(st, screen, *this); break;
      case Mode::Ansi: display = std::make_unique<AnsiDisplay>(st, screen, *this); break;
      case Mode::Ibm3101: display = std::make_unique<Ibm3101Display>(st.Ibm3101, screen); break;
    }
  }
  void beep() override { ++beeps; }
  void reply(std::string_view bytes) override { replies += bytes; }
  // The bar marks where one tune ends: "AB" then "C" is kept as "AB|C|", which differs from "A"
  // then "BC".
  void playTune(std::string_view tune) override { tunes += std::string(tune) + "|"; }
  // A fixed answer keeps a question inside a flood from waiting, and gives both sides the same
  // text to go on with.
  std::string readLine() override { return "yes"; }

  std::string frame() { return std::string(renderer.render(screen)); }

  SharedState st;
  TextScreen screen{this};
  FrameRenderer renderer;
  // Declared after st and screen, so it is destroyed before the objects it was built on.
  std::unique_ptr<DisplayMode> display;
  int beeps = 0;
  std::string replies;
  std::string tunes;
};

// Everything the two sides must agree on besides the frame: all four pages' cells, the cursors,
// the colours, and what went beyond the screen.
void ExpectSameState(const Side& skipping, const Side& drawing, const std::string& where) {
  for (int page = 0; page < TextScreen::kPages; ++page) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      // Rows count from 1, but the cells of a row are an array from 0, hence c + 1 in the message.
      const TextScreen::Cell* a = skipping.screen.rowCells(page, r);
      const TextScreen::Cell* b = drawing.screen.rowCells(page, r);
      for (int c = 0; c < TextScreen::kCols; ++c) {
        // The first differing cell leaves this function, so one bad row does not bring a message
        // per cell; the checks below are then skipped, and the caller goes on with its next flood.
        ASSERT_EQ(a[c], b[c]) << where << ": page " << page << ", row " << r << ", column " << c + 1;
      }
    }
  }
  EXPECT_EQ(skipping.screen.row(), drawing.screen.row()) << where;
  EXPECT_EQ(skipping.screen.col(), drawing.screen.col()) << where;
  EXPECT_EQ(skipping.screen.activePage(), drawing.screen.activePage()) << where;
  EXPECT_EQ(skipping.screen.visiblePage(), drawing.screen.visiblePage()) << where;
  EXPECT_EQ(skipping.screen.attribute(), drawing.screen.attribute()) << where;
  EXPECT_EQ(skipping.beeps, drawing.beeps) << where;
  EXPECT_EQ(skipping.replies, drawing.replies) << where;
  EXPECT_EQ(skipping.tunes, drawing.tunes) << where;
}

// --- the floods ------------------------------------------------------------------------------

std::string Words(std::mt19937& rng, int length) {
  static const char* const kWords[] = {"the", "line", "board", "modem", "ZARNOK", "of", "9600", "[Y/N]?",
                                       "e-mail", "***", "--More--", "a", "sysop", "files", "to", "and"};
  std::string s;
  // Whole words are added until the length is reached or passed, then the text is cut. For length
  // 6, "the" and "modem" make "the modem", cut to "the mo". Length 0 gives an empty string.
  while (static_cast<int>(s.size()) < length) {
    if (!s.empty()) s += ' ';
    s += kWords[rng() % std::size(kWords)];
  }
  s.resize(static_cast<std::size_t>(length));
  return s;
}

using Flood = std::function<std::string(std::mt19937&)>;

// Joins count lines, each made of what before returns (if given), words of a random length, and
// end. Both limits are included, and longest must not be below shortest.
std::string Lines(std::mt19937& rng, int count, int shortest, int longest, const std::string& end,
                  const std::function<std::string(std::mt19937&)>& before = {}) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (before) out += before(rng);
    // With 0 and 79 the remainder is taken by 80, giving 0 to 79; with 80 and 80 it is taken by 1,
    // so the length is exactly 80.
    out += Words(rng, shortest + static_cast<int>(rng() % static_cast<unsigned>(longest - shortest + 1))) + end;
  }
  return out;
}

// Apart from the plain reset, these leave a colour set that carries over into the lines after
// them.
std::string PcjrColour(std::mt19937& rng) {
  static const char* const kSequences[] = {"\x1b[01;33m", "\x1b[00;37;44m", "\x1b[05;31m", "\x1b[00m", "\x1b[32m"};
  return kSequences[rng() % std::size(kSequences)];
}

std::string AnsiColour(std::mt19937& rng) {
  static const char* const kSequences[] = {"\x1b[1;33;44m", "\x1b[0m", "\x1b[5;31m", "\x1b[7m", "\x1b[36;41m", "\x1b[m"};
  return kSequences[rng() % std::size(kSequences)];
}

// About one call in four moves the cursor, the others return nothing. Fields are padded to two
// digits, as in ESC [05;10f, because the PC Jr mode reads fixed widths. Rows stop at 24, so it
// never places text on row 25.
std::string Placed(std::mt19937& rng) {
  if (rng() % 4 != 0) return "";
  char at[16];
  std::snprintf(at, sizeof at, "\x1b[%02u;%02uf", 1 + static_cast<unsigned>(rng() % 24), 1 + static_cast<unsigned>(rng() % 80));
  return at;
}

struct FloodCase {
  const char* name;
  Flood make;
};

// Each flood runs in each mode, also those whose sequences belong to another mode. What matters
// there is only that both sides treat the bytes alike.
const FloodCase kFloods[] = {
    {"text lines", [](std::mt19937& r) { return Lines(r, 3000, 0, 79, "\r\n"); }},
    {"lines longer than a row", [](std::mt19937& r) { return Lines(r, 400, 81, 250, "\r\n"); }},
    {"a line of exactly 80", [](std::mt19937& r) { return Lines(r, 300, 80, 80, "\r\n") + Lines(r, 300, 80, 80, ""); }},
    {"empty lines", [](std::mt19937& r) { return std::string(4000, '\r') + Lines(r, 30, 5, 40, "\n\r"); }},
    {"line feeds alone", [](std::mt19937& r) { return Lines(r, 600, 0, 30, "\n"); }},
    {"carriage returns over a line",
     [](std::mt19937& r) { return Lines(r, 800, 10, 70, "\r") + Lines(r, 800, 0, 79, "\rXY\r\n"); }},
    {"tabs, backspaces, DEL and bells",
     [](std::mt19937& r) { return Lines(r, 800, 0, 60, "\t\x08\x7f\a\r\n", [](std::mt19937&) { return "\t\a"; }); }},
    {"PC Jr colours", [](std::mt19937& r) { return Lines(r, 1500, 0, 79, "\r\n", PcjrColour); }},
    {"ANSI colours", [](std::mt19937& r) { return Lines(r, 1500, 0, 79, "\r\n", AnsiColour); }},
    {"placed lines",
     [](std::mt19937& r) {
       return Lines(r, 1500, 0, 60, "\r\n", [](std::mt19937& g) { return Placed(g) + (g() % 300 == 0 ? "\x1b[2J" : ""); });
     }},
    {"clears in a flood",
     [](std::mt19937& r) {
       // A form feed comes about once in 100 lines, so there is usually time for the 25 rows to
       // fill and scroll between two clears.
       return Lines(r, 1500, 0, 60, "\r\n", [](std::mt19937& g) { return g() % 100 == 0 ? std::string("\f") : std::string(); });
     }},
    {"scrolling regions and indexes",
     [](std::mt19937& r) {
       // Three stretches: the full screen, then rows 5 to 20 as the scrolling region, then the
       // region reset with the cursor on row 24. Between the last two come reverse indexes and
       // inserted and deleted lines.
       return Lines(r, 600, 0, 60, "\r\n") + "\x1b[5;20r" + Lines(r, 600, 0, 60, "\r\n") + "\x1b" "M\x1b" "M\x1b[L\x1b[2M" +
              "\x1b[r\x1b[24;1H" + Lines(r, 600, 0, 60, "\r\n", [](std::mt19937& g) { return g() % 50 == 0 ? "\x1b[3S" : ""; });
     }},
    {"erasing and inserting",
     [](std::mt19937& r) {
       return Lines(r, 1500, 0, 60, "\r\n", [](std::mt19937& g) {
         // The last entry asks for the cursor position in ANSI terms, so the replies also compare
         // where each side believes the cursor is in mid-flood.
         static const char* const kSeqs[] = {"", "", "", "\x1b[K", "\x1b[1K", "\x1b[3@", "\x1b[2P", "\x1b[5X", "\x1b[A", "\x1b[6n"};
         return kSeqs[g() % std::size(kSeqs)];
       });
     }},
    {"moves right over a coloured line",
     [](std::mt19937& r) {
       // The row scrolls in blank in one colour; the text after the gap comes in another.
       return Lines(r, 1500, 0, 50, "", [](std::mt19937& g) {
         // Lines gets an empty end here because the line break sits inside these sequences,
         // between the colour and the gap. The last one has no break, so its text runs on in the
         // same row.
         static const char* const kSeqs[] = {"\x1b[44m\r\n\x1b[0m\x1b[7C", "\x1b[00;37;44m\r\n\x1b[00m\x1c\x1c\x1c",
                                             "\x1b[41m\r\n\x1b[m\x1b" "C\x1b" "C", "\t\x1b[32m\t"};
         return kSeqs[g() % std::size(kSeqs)];
       });
     }},
    {"pages", [](std::mt19937& r) {
       // In the PC Jr mode the second stretch is written to page 1 while page 0 is shown, the
       // third with page 1 shown, and the last back on page 0.
       return Lines(r, 300, 0, 60, "\r\n") + "\x1b[00;00;01;00]" + Lines(r, 300, 0, 60, "\r\n") + "\x1b[00;00;01;01]" +
              Lines(r, 300, 0, 60, "\r\n") + "\x1b[00;00;00;00]" + Lines(r, 300, 0, 60, "\r\n");
     }},
    {"3101 cursor and erase", [](std::mt19937& r) {
       return Lines(r, 1500, 0, 60, "\r\n", [](std::mt19937& g) {
         // "A" and "C" stand in literals of their own because they are hex digits and would
         // otherwise be read as part of the \x1b escape.
         static const char* const kSeqs[] = {"", "", "\x1bY%+", "\x1bJ", "\x1bI", "\x1b" "A", "\x1b" "C", "\x1bH"};
         return kSeqs[g() % std::size(kSeqs)];
       });
     }},
    {"random bytes",
     [](std::mt19937& r) {
       std::string s(60000, '\0');
       for (char& c : s) c = static_cast<char>(r());
       return s;
     }},
};

class UnseenTextTest : public ::testing::TestWithParam<Mode> {};

TEST_P(UnseenTextTest, EveryFrameOfAFloodIsTheScreenThatDrawingEveryLineGives) {
  for (const FloodCase& flood : kFloods) {
    SCOPED_TRACE(flood.name);
    // Seeding again for each flood makes its bytes and chunk sizes independent of the floods
    // before it, so a failure repeats.
    std::mt19937 rng(1234);
    const std::string bytes = flood.make(rng);
    // New sides for each flood, so no colours, region or half-read sequence carries over from the
    // last one.
    Side skipping(GetParam(), true), drawing(GetParam(), false);
    std::size_t at = 0;
    int chunk = 0;
    while (at < bytes.size()) {
      // Chunks of any size the terminal loop reads, a frame now and then in between.
      const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + rng() % 255);
      // A piece is 1 to 255 bytes, never empty, so the loop always advances. It may end inside an
      // escape sequence, which the display must then finish from the next piece.
      const std::string_view piece(bytes.data() + at, n);
      skipping.display->show(piece);
      drawing.display->show(piece);
      at += n;
      ++chunk;
      // A frame about every eighth chunk lets unseen lines pile up in between. The last chunk
      // always gets one, so the end of the flood is compared too.
      if (rng() % 8 == 0 || at == bytes.size()) {
        const std::string where = "after chunk " + std::to_string(chunk);
        // A difference here ends the test for this mode, and the remaining floods are not run.
        ASSERT_EQ(skipping.frame(), drawing.frame()) << where;
      }
    }
    ExpectSameState(skipping, drawing, "at the end");
  }
}

INSTANTIATE_TEST_SUITE_P(DisplayModes, UnseenTextTest, ::testing::Values(Mode::Pcjr, Mode::Ansi, Mode::Ibm3101),
                         [](const ::testing::TestParamInfo<Mode>& info) {
                           // The names become part of the test names, so they must be distinct and
                           // made of letters and digits.
                           switch (info.param) {
                             case Mode::Pcjr: return "PcJr";
                             case Mode::Ansi: return "Ansi";
                             case Mode::Ibm3101: return "Ibm3101";
                           }
                           return "";
                         });

// The screen's own operations, mixed as the program's screens mix them with received text: a
// status line on row 25, the cursor moved, rows read back, parts cleared and scrolled.
TEST(UnseenTextScreenTest, TheProgramsOwnWorkBetweenFloodsSeesEveryLine) {
  // Only the drawing screen is set; the other relies on skipping being what a new TextScreen does.
  TextScreen skipping, drawing;
  drawing.setSkipUnseen(false);
  std::mt19937 rng(99);
  // The operation runs twice, so random values must be drawn before the call and captured. Drawing
  // them inside would give the two screens different work.
  auto both = [&](const std::function<void(TextScreen&)>& op) {
    op(skipping);
    op(drawing);
  };
  for (int round = 0; round < 400; ++round) {
    // One to 40 lines of up to 100 characters: some rounds scroll the whole screen away, others
    // leave older rows in place, and some lines run past column 80.
    const std::string text = Lines(rng, 1 + static_cast<int>(rng() % 40), 0, 100, "\r");
    both([&](TextScreen& s) { s.write(text); });
    // One of the eight values does nothing, so the texts of two rounds sometimes follow each other
    // directly. The moves and colours stay in force for the next text.
    switch (rng() % 8) {
      // The only look at the contents during the rounds; a row read here may hold lines not drawn
      // until now.
      case 0: {
        const int row = 1 + static_cast<int>(rng() % 25);
        EXPECT_EQ(skipping.rowText(row), drawing.rowText(row)) << "row " << row;
        break;
      }
      case 1: both([](TextScreen& s) { s.locate(25, 1), s.write("Status line"); }); break;
      case 2: both([&](TextScreen& s) { s.clearColumns(24, 5, 30); }); break;
      case 3: both([&](TextScreen& s) { s.scrollRowsDown(2, 24); }); break;
      case 4: both([&](TextScreen& s) { s.setColors(14, 1); }); break;
      case 5: both([&](TextScreen& s) { s.locate(10, 40); }); break;
      case 6: both([&](TextScreen& s) { s.scrollRowsUp(1, 24, 30); }); break;
      default: break;
    }
  }
  // No operation above changes the page, so comparing page 0 is enough.
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      ASSERT_EQ(skipping.cell(0, r, c), drawing.cell(0, r, c)) << "row " << r << ", column " << c;
    }
  }
  EXPECT_EQ(skipping.row(), drawing.row());
  EXPECT_EQ(skipping.col(), drawing.col());
}

}  // namespace
}  // namespace zarnok
