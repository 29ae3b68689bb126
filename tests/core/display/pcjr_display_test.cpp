// Escape sequences from the remote: colours, the cursor, clearing, pages, music and questions.
#include <string>
#include <vector>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }

// A PC attribute byte.
int Attr(int fg, int bg) { return ((fg & 16) << 3) | (bg << 4) | (fg & 15); }

class EscapeTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }
  int AttrAt(int row, int col) { return sim.screen().attrAt(row, col); }
};

TEST_F(EscapeTest, ColourSequences) {
  struct Case {
    std::string before;  // sent first, to start from other colours
    std::string seq;
    int fg, bg;          // ForegroundColor, BackgroundColor afterwards
    int bright, blink;
    int console_fg;      // the colour text is then written in
  };
  const std::vector<Case> cases = {
      {"", "[33;44m", 6, 1, 0, 0, 6},
      {"", "[01;33m", 6, 0, 8, 0, 14},   // bright yellow
      {"", "[1;33m", 7, 0, 8, 0, 15},    // a one-digit field: the next one reads "3m", which does nothing
      {"", "[05;31m", 4, 0, 0, 16, 20},  // blinking red
      {"", "[30;47m", 0, 7, 0, 0, 0},
      {"", "[36;40;99m", 3, 0, 0, 0, 3},  // an unknown value changes nothing
      {"[01;05;32;41m", "[0m", 7, 0, 0, 0, 7},  // back to the colours terminal work began with
      {"[01;05;32;41m", "[J", 7, 0, 0, 0, 7},   // no digits read as 0
      {"[32;41m", "m", 2, 4, 0, 0, 2},          // ESC m alone is ignored
  };
  for (const Case& c : cases) {
    Receive(Esc("[0m") + (c.before.empty() ? "" : Esc(c.before)));
    Receive(Esc(c.seq) + "x");
    const int col = sim.screen().col() - 1;
    EXPECT_EQ(st().ForegroundColor, c.fg) << c.seq;
    EXPECT_EQ(st().BackgroundColor, c.bg) << c.seq;
    EXPECT_EQ(st().SgrBright, c.bright) << c.seq;
    EXPECT_EQ(st().SgrBlink, c.blink) << c.seq;
    EXPECT_EQ(AttrAt(sim.screen().row(), col), Attr(c.console_fg, c.bg)) << c.seq;
  }
  EXPECT_EQ(Row(2), std::string(cases.size(), 'x'));  // the sequences themselves are not shown
}

TEST_F(EscapeTest, TheStatusLineDrawnAfterwardsTakesTheRemotesColours) {
  Receive(Esc("[33;44m"));
  Press("Alt-C");  // clears the screen and draws row 25 again
  EXPECT_EQ(AttrAt(25, 1), Attr(6, 1));  // the space in normal colours
  EXPECT_EQ(AttrAt(25, 2), Attr(1, 6));  // the key summary in reverse colours
}

TEST_F(EscapeTest, ABrightDefaultForegroundMadeBrightAndBlinkingKeepsTheConsoleColours) {
  st().BaseForeground = 15;
  Receive(Esc("[0m") + Esc("[01;05m") + "x");
  EXPECT_EQ(AttrAt(2, 1), Attr(15, 0));  // 8 + 15 + 16 is no colour
  Receive(Esc("[01m") + "y");
  EXPECT_EQ(AttrAt(2, 2), Attr(15, 0));  // neither is it with blink still set
}

TEST_F(EscapeTest, ClearScreenHomesTheCursor) {
  Receive("some text\r\nmore");
  Receive(Esc("[2J") + "top");
  EXPECT_EQ(Row(1), "top");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "");
}

TEST_F(EscapeTest, CursorPositions) {
  struct Case {
    std::string seq;
    int row, col;
  };
  const std::vector<Case> cases = {
      {"[05;10f", 5, 10}, {"[25;80f", 25, 80}, {"[01;01f", 1, 1},
      {"[30;99f", 25, 80},  // off the screen: the nearest position on it
      {"[00;00f", 1, 1},   {"[f", 1, 1},
      {"[5;10f", 1, 10},  // the row field is read from "[5", which starts with no digit
      {"[12;3f", 1, 1},   // a one-digit column moves both fields: "[1" and ";3" read as 0
  };
  for (const Case& c : cases) {
    Receive(Esc("[01;01f"));
    Receive(Esc(c.seq));
    EXPECT_EQ(sim.screen().row(), c.row) << c.seq;
    EXPECT_EQ(sim.screen().col(), c.col) << c.seq;
  }
  Receive(Esc("[05;10f") + "here");
  EXPECT_EQ(Row(5), std::string(9, ' ') + "here");
}

TEST_F(EscapeTest, ALoneEscHidesTheTextUntilATerminator) {
  Receive("ab\x1b" "hidden text");
  EXPECT_EQ(Row(2), "ab");
  Receive("still hidden, until an m");
  EXPECT_EQ(Row(2), "ab");
  EXPECT_FALSE(st().EscCollecting);
  Receive("shown");
  EXPECT_EQ(Row(2), "abshown");
}

TEST_F(EscapeTest, ASequenceSpansChunks) {
  Receive("a\x1b");
  Receive("[3");
  Receive("3;4");
  Receive("4mb");
  EXPECT_EQ(Row(2), "ab");
  EXPECT_EQ(AttrAt(2, 2), Attr(6, 1));
}

TEST_F(EscapeTest, ASequenceThatNeverEndsIsGivenUpAndTheTextAfterItShows) {
  // 255 characters are collected; the one that would pass them is dropped with them.
  Receive("\x1b[" + std::string(300, '9') + "after");
  EXPECT_FALSE(st().EscCollecting);
  EXPECT_EQ(Row(2), std::string(300 - 253 - 1, '9') + "after");
}

TEST_F(EscapeTest, TheInputRequestSendsTheTypedLineAndACarriageReturn) {
  Receive("Name" + Esc("[|") + "after");
  EXPECT_EQ(RowRaw(2).substr(0, 7), "Name?  ");
  EXPECT_EQ(Written(), "");
  Type("Jo\boe\r");
  EXPECT_EQ(Written(), "Joe\r");
  EXPECT_EQ(Row(2), "Name? Joe");
  EXPECT_EQ(Row(3), "after");  // the answer ends with a line end, then the text goes on
}

TEST_F(EscapeTest, PagesWrittenAndShown) {
  Receive("on page 0");
  Receive(Esc("[00;00;01;00]") + "on page 1");  // write page 1, show page 0
  EXPECT_EQ(sim.screen().activePage(), 1);
  EXPECT_EQ(Row(2), "on page 0");
  EXPECT_FALSE(ScreenHas("on page 1"));
  EXPECT_EQ(sim.screen().visibleRow(), 2);  // the cursor shown is page 0's
  EXPECT_EQ(sim.screen().visibleCol(), 10);

  Receive(Esc("[00;00;01;01]"));  // show page 1
  EXPECT_EQ(Row(1), "on page 1");  // a page of its own, with its own cursor (it started at home)

  // What the console lacks is ignored: a fifth page, another screen mode, a short sequence.
  for (const std::string seq : {"[00;00;04;00]", "[00;00;00;07]", "[01;00;00;00]", "[07;01;00;00]"}) {
    Receive(Esc(seq));
    EXPECT_EQ(sim.screen().activePage(), 1) << seq;
    EXPECT_EQ(sim.screen().visiblePage(), 1) << seq;
  }
  Receive(Esc("[00;00;00;00]"));
  EXPECT_EQ(Row(2), "on page 0");
}

TEST_F(EscapeTest, MusicPlaysTheTuneBetweenTheBracketAndCode14) {
  const std::size_t before = sim.soundEvents().size();
  Receive("a" + Esc("[MFT120O3L4AB\x0E") + "b");
  const auto& ev = sim.soundEvents();
  ASSERT_EQ(ev.size() - before, 4u);
  EXPECT_NEAR(ev[before].hz, 440.0, 0.01);
  EXPECT_NEAR(ev[before + 2].hz, 493.88, 0.01);
  EXPECT_EQ(Row(2), "ab");
}

}  // namespace
}  // namespace zarnok::testing
