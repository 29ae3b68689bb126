#include "platform/text_screen.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "platform/error.h"

namespace zarnok {
namespace {

// "r7" for row 7.
std::string RowMark(int row) {
  std::string mark = "r";
  mark += std::to_string(row);
  return mark;
}

struct CountingBeep : BeepSink {
  int beeps = 0;
  void beep() override { ++beeps; }
};

class TextScreenTest : public ::testing::Test {
 protected:
  // Rows 1-25 hold "r1".."r25" so scrolling shows.
  void markRows() {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      screen.locate(r, 1);
      screen.write(RowMark(r));
    }
  }
  void expectCursor(int row, int col) {
    EXPECT_EQ(screen.row(), row);
    EXPECT_EQ(screen.col(), col);
  }

  CountingBeep beeper;
  TextScreen screen{&beeper};
};

TEST_F(TextScreenTest, StartsBlankLightGreyOnBlackWithTheCursorHome) {
  expectCursor(1, 1);
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.background(), 0);
  for (int r = 1; r <= 25; ++r) EXPECT_EQ(screen.rowText(r), std::string(80, ' '));
  EXPECT_EQ(screen.attrAt(25, 80), 0x07);
}

TEST_F(TextScreenTest, EveryCodeOutsideTheControlSetIsDrawnAndReadsBack) {
  const std::set<int> controls = {7, 9, 10, 12, 13, 28, 29};
  int row = 1, col = 1;
  for (int code = 0; code < 256; ++code) {
    if (controls.count(code) != 0) continue;
    screen.locate(row, col);
    screen.write(static_cast<char>(code));
    ASSERT_EQ(screen.charAt(row, col), code) << "code " << code;
    if (++col > 79) {
      col = 1;
      ++row;
    }
  }
}

TEST_F(TextScreenTest, TextWrapsAtOnceAfterColumn80) {
  screen.locate(3, 75);
  screen.write("ABCDEF");
  EXPECT_EQ(screen.rowText(3).substr(74), "ABCDEF");
  expectCursor(4, 1);
  screen.write("G");
  EXPECT_EQ(screen.charAt(4, 1), 'G');
}

TEST_F(TextScreenTest, NewLineMovesDownOnRows1To23AndScrollsFrom24And25) {
  struct Case {
    int row;
    const char* code;
  };
  for (const Case c : {Case{1, "\r"}, Case{23, "\n"}, Case{24, "\r"}, Case{25, "\n"}}) {
    SCOPED_TRACE(c.row);
    TextScreen s;
    for (int r = 1; r <= 25; ++r) {
      s.locate(r, 1);
      s.write(RowMark(r));
    }
    s.locate(c.row, 5);
    s.write(c.code);
    const bool scrolls = c.row >= 24;
    EXPECT_EQ(s.row(), scrolls ? 24 : c.row + 1);
    EXPECT_EQ(s.col(), 1);
    EXPECT_EQ(s.rowTrimmed(1), scrolls ? "r2" : "r1");
    EXPECT_EQ(s.rowTrimmed(23), scrolls ? "r24" : "r23");
    EXPECT_EQ(s.rowTrimmed(24), scrolls ? "" : "r24");
    EXPECT_EQ(s.rowTrimmed(25), "r25");  // the status line never moves
  }
}

TEST_F(TextScreenTest, FillingRow24Or25ScrollsTheTerminalAreaOnly) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    markRows();
    screen.locate(row, 1);
    screen.write(std::string(80, 'x'));
    expectCursor(24, 1);
    EXPECT_EQ(screen.rowTrimmed(1), "r2");
    EXPECT_EQ(screen.rowText(row == 24 ? 23 : 25), std::string(80, 'x'));
    EXPECT_EQ(screen.rowTrimmed(24), "");
  }
}

TEST_F(TextScreenTest, ScrolledInRowTakesTheCurrentColours) {
  screen.setColors(14, 1);
  screen.locate(24, 1);
  screen.write("\r");
  for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen.attrAt(24, c), 0x1E);
  EXPECT_EQ(screen.attrAt(25, 1), 0x07);
  EXPECT_EQ(screen.attrAt(23, 1), 0x07);
}

TEST_F(TextScreenTest, CursorControlCodesAndTab) {
  struct Case {
    int row, col;
    const char* text;
    int want_row, want_col;
  };
  const Case cases[] = {
      {5, 10, "\x1c", 5, 11},  {5, 80, "\x1c", 6, 1},   {23, 80, "\x1c", 24, 1},
      {24, 80, "\x1c", 24, 80}, {25, 80, "\x1c", 25, 80}, {5, 10, "\x1d", 5, 9},
      {5, 1, "\x1d", 4, 80},   {1, 1, "\x1d", 1, 1},    {25, 1, "\x1d", 24, 80},
      {1, 1, "\t", 1, 9},      {1, 8, "\t", 1, 9},      {1, 9, "\t", 1, 17},
      {1, 73, "\t", 2, 1},     {1, 80, "\t", 2, 1},     {3, 5, "\r", 4, 1},
      {3, 5, "\n", 4, 1},      {3, 5, "ab\x1d\x1dX", 3, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " " << testing::PrintToString(std::string(c.text)));
    screen.locate(c.row, c.col);
    screen.write(c.text);
    expectCursor(c.want_row, c.want_col);
  }
  EXPECT_EQ(screen.rowText(3).substr(4, 2), "Xb");
  EXPECT_EQ(screen.rowTrimmed(5), "");  // moving the cursor draws nothing
}

TEST_F(TextScreenTest, ControlCodesActWhereverTheyStandInALongRun) {
  // Written in one go or a byte at a time, the screen ends the same.
  for (const char code : {'\a', '\t', '\n', '\f', '\r', '\x1c', '\x1d'}) {
    for (std::size_t at = 0; at < 48; ++at) {
      SCOPED_TRACE(testing::Message() << "code " << int(code) << " at " << at);
      std::string text(48, 'x');
      for (std::size_t k = 0; k < text.size(); ++k) text[k] = static_cast<char>(k % 3 == 0 ? 1 : 'a' + k % 26);
      text[at] = code;
      TextScreen whole, bytes;
      whole.locate(3, 50);
      bytes.locate(3, 50);
      whole.write(text);
      for (const char c : text) bytes.write(c);
      for (int r = 1; r <= 5; ++r) ASSERT_EQ(whole.rowText(r), bytes.rowText(r)) << "row " << r;
      ASSERT_EQ(whole.row(), bytes.row());
      ASSERT_EQ(whole.col(), bytes.col());
    }
  }
}

TEST_F(TextScreenTest, TabOverwritesWithSpaces) {
  screen.write("abcdefghij");
  screen.locate(1, 3);
  screen.write("\t");
  EXPECT_EQ(screen.rowTrimmed(1), "ab      ij");
}

TEST_F(TextScreenTest, BellBeepsWithoutTouchingTheScreen) {
  screen.write("a\ab");
  EXPECT_EQ(beeper.beeps, 1);
  EXPECT_EQ(screen.rowTrimmed(1), "ab");
  TextScreen silent;
  silent.write("\a");
  EXPECT_EQ(silent.col(), 1);
}

TEST_F(TextScreenTest, FormFeedClearsInTheCurrentColours) {
  markRows();
  screen.setColors(2, 4);
  screen.write("\fz");
  EXPECT_EQ(screen.rowTrimmed(1), "z");
  for (int r = 2; r <= 25; ++r) ASSERT_EQ(screen.rowTrimmed(r), "");
  EXPECT_EQ(screen.attrAt(25, 80), 0x42);
  expectCursor(1, 2);
}

TEST_F(TextScreenTest, ColoursMakeTheAttributeByte) {
  struct Case {
    int fg, bg, attr;
  };
  for (const Case c : {Case{7, 0, 0x07}, Case{15, 1, 0x1F}, Case{16, 0, 0x80}, Case{20, 3, 0xB4}, Case{31, 7, 0xFF}}) {
    screen.setColors(c.fg, c.bg);
    EXPECT_EQ(screen.foreground(), c.fg);
    EXPECT_EQ(screen.background(), c.bg);
    screen.locate(1, 1);
    screen.write("x\t");
    EXPECT_EQ(screen.attrAt(1, 1), c.attr);
    EXPECT_EQ(screen.attrAt(1, 8), c.attr);  // spaces from the tab too
  }
}

TEST_F(TextScreenTest, OutOfRangeArgumentsRaiseIllegalFunctionCall) {
  auto expect5 = [](auto&& call) {
    try {
      call();
      ADD_FAILURE() << "no error raised";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.number(), err::kIllegalFunctionCall);
    }
  };
  expect5([&] { screen.locate(0, 1); });
  expect5([&] { screen.locate(26, 1); });
  expect5([&] { screen.locate(1, 0); });
  expect5([&] { screen.locate(1, 81); });
  expect5([&] { screen.setColors(32, 0); });
  expect5([&] { screen.setColors(-1, 0); });
  expect5([&] { screen.setColors(0, 8); });
  expect5([&] { screen.setMode(1, 0, 0, 0); });
  expect5([&] { screen.setMode(0, 0, 4, 0); });
  expect5([&] { screen.setMode(0, 0, 0, -1); });
  expect5([&] { screen.charAt(26, 1); });
  expect5([&] { screen.cell(4, 1, 1); });
  expectCursor(1, 1);
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_EQ(screen.activePage(), 0);
}

TEST_F(TextScreenTest, WritesGoToTheActivePageAndTheVisiblePageIsShown) {
  screen.write("zero");
  screen.setMode(0, 1, 2, 0);
  screen.write("\rtwo");
  EXPECT_EQ(screen.rowTrimmed(1), "zero");  // page 0 still shown
  EXPECT_EQ(screen.charAt(2, 1), 't');      // read back from the active page
  EXPECT_EQ(screen.cell(2, 2, 3).ch, 'o');
  EXPECT_EQ(screen.cell(0, 2, 1).ch, ' ');
  screen.setMode(0, 1, 2, 2);
  EXPECT_EQ(screen.rowTrimmed(2), "two");
  EXPECT_EQ(screen.rowTrimmed(1), "");
  screen.write("\f");
  screen.setMode(0, 0, 0, 0);
  EXPECT_EQ(screen.rowTrimmed(1), "zero");  // clearing page 2 left page 0 alone
}

TEST_F(TextScreenTest, EachPageKeepsItsOwnCursorAndTheVisiblePagesIsShown) {
  screen.locate(5, 10);
  screen.setMode(0, 0, 1, 0);  // write to page 1 while page 0 is shown
  expectCursor(1, 1);           // page 1's cursor, untouched so far
  screen.locate(20, 30);
  screen.write("hidden\r\n");
  expectCursor(22, 1);
  EXPECT_EQ(screen.visibleRow(), 5);  // what is shown has not moved
  EXPECT_EQ(screen.visibleCol(), 10);

  screen.setMode(0, 0, 0, 0);
  expectCursor(5, 10);  // back to page 0, where its cursor was
  screen.write("x");
  screen.setMode(0, 0, 0, 1);
  EXPECT_EQ(screen.visibleRow(), 22);  // page 1 shown with its own cursor
  EXPECT_EQ(screen.visibleCol(), 1);
  expectCursor(5, 11);
  EXPECT_EQ(screen.rowTrimmed(20), std::string(29, ' ') + "hidden");

  screen.setMode(0, 0, 1, 1);
  screen.write("\f");  // clearing a page homes that page's cursor only
  expectCursor(1, 1);
  screen.setMode(0, 0, 0, 1);
  expectCursor(5, 11);
}

TEST_F(TextScreenTest, WorkOnAHiddenPageLeavesWhatIsShownAndItsVersionAlone) {
  markRows();
  screen.locate(3, 3);
  screen.setMode(0, 0, 2, 0);
  const auto version = screen.version();
  screen.clearDirty();
  screen.write("abc\r\x1d\x1c\t\f");
  for (int r = 1; r <= 30; ++r) screen.write("scrolling\n");
  screen.locate(7, 7);
  screen.writeGlyphs("\x01\x02");
  screen.fillRect(1, 1, 25, 80, TextScreen::Cell{'#', 0x1F});
  screen.scrollRowsDown(1, 24, 3);
  screen.clearRows(1, 25);
  EXPECT_EQ(screen.version(), version);
  EXPECT_EQ(screen.dirtyRows(), 0u);
  EXPECT_EQ(screen.visibleRow(), 3);
  EXPECT_EQ(screen.visibleCol(), 3);
  for (int r = 1; r <= 25; ++r) ASSERT_EQ(screen.rowTrimmed(r), RowMark(r));
}

TEST_F(TextScreenTest, ChecksAndClampingFormsNeverRaise) {
  struct Case {
    int row, col, last_row;
    int want_row, want_col;
  };
  const Case clamps[] = {
      {5, 10, 25, 5, 10},     {0, 0, 25, 1, 1},         {-99999, 99999, 25, 1, 80}, {26, 81, 25, 25, 80},
      {25, 1, 24, 24, 1},     {30, 5, 24, 24, 5},       {3, 4, 0, 1, 4},            {99, 99, 99, 25, 80},
      {INT32_MIN, INT32_MAX, INT32_MAX, 1, 80},
  };
  for (const Case& c : clamps) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.col << " within " << c.last_row);
    screen.locateClamped(c.row, c.col, c.last_row);
    expectCursor(c.want_row, c.want_col);
  }
  EXPECT_TRUE(TextScreen::ValidPosition(25, 80));
  EXPECT_FALSE(TextScreen::ValidPosition(0, 80));
  EXPECT_FALSE(TextScreen::ValidPosition(1, 81));

  EXPECT_FALSE(screen.trySetColors(32, 0));
  EXPECT_FALSE(screen.trySetColors(7, 8));
  EXPECT_FALSE(screen.trySetColors(-1, -1));
  EXPECT_EQ(screen.foreground(), 7);
  EXPECT_TRUE(screen.trySetColors(31, 7));
  EXPECT_EQ(screen.attribute(), 0xFF);

  for (auto [mode, active, visible] : {std::tuple{1, 0, 0}, std::tuple{0, 4, 0}, std::tuple{0, 0, -1}, std::tuple{0, 99, 99}}) {
    EXPECT_FALSE(TextScreen::ValidMode(mode, 0, active, visible));
    EXPECT_FALSE(screen.trySetMode(mode, 0, active, visible));
  }
  EXPECT_EQ(screen.activePage(), 0);
  EXPECT_TRUE(screen.trySetMode(0, 1, 3, 2));
  EXPECT_EQ(screen.activePage(), 3);
  EXPECT_EQ(screen.visiblePage(), 2);
}

TEST_F(TextScreenTest, GlyphsAreDrawnWithoutActingOnControlCodes) {
  screen.setColors(14, 1);
  screen.locate(2, 1);
  screen.writeGlyphs(std::string("\a\b\t\n\f\r\x1b\x1c\x1d\0", 10));
  EXPECT_EQ(beeper.beeps, 0);
  const std::string want("\a\b\t\n\f\r\x1b\x1c\x1d\0", 10);
  for (int c = 1; c <= 10; ++c) {
    EXPECT_EQ(screen.charAt(2, c), static_cast<std::uint8_t>(want[c - 1])) << c;
    EXPECT_EQ(screen.attrAt(2, c), 0x1E);
  }
  expectCursor(2, 11);

  // Wrapping and scrolling as the console does, from row 24 and from row 25.
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    screen.clear();
    markRows();
    screen.locate(row, 79);
    screen.writeGlyphs("\r\nZ");
    expectCursor(24, 2);
    EXPECT_EQ(screen.rowTrimmed(1), "r2");
    EXPECT_EQ(screen.rowText(row == 24 ? 23 : 25).substr(78), "\r\n");
    EXPECT_EQ(screen.rowTrimmed(24), "Z");
  }
}

TEST_F(TextScreenTest, FillAndClearTakeTheirRectangleClippedToTheScreen) {
  struct Case {
    const char* name;
    std::function<void(TextScreen&)> act;
    std::vector<std::string> rows;  // rows 1-4 after marking them "abcd..." and acting
  };
  const std::string line = "abcdefghij";
  const Case cases[] = {
      {"fill a rectangle", [](TextScreen& s) { s.fillRect(2, 3, 3, 5, {'#', 0x1F}); },
       {"abcdefghij", "ab###fghij", "ab###fghij", "abcdefghij"}},
      {"fill clipped at the left and top", [](TextScreen& s) { s.fillRect(-5, -5, 1, 2, {'#', 0x1F}); },
       {"##cdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}},
      {"inverted ranges do nothing", [](TextScreen& s) { s.fillRect(3, 5, 2, 6, {'#', 0}); s.fillRect(1, 5, 1, 4, {'#', 0}); },
       {"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}},
      {"clear rows", [](TextScreen& s) { s.clearRows(2, 3); }, {"abcdefghij", "", "", "abcdefghij"}},
      {"clear the end of a row", [](TextScreen& s) { s.clearColumns(1, 4, 80); }, {"abc", "abcdefghij", "abcdefghij", "abcdefghij"}},
      {"clear the start of a row", [](TextScreen& s) { s.clearColumns(4, 1, 3); }, {"abcdefghij", "abcdefghij", "abcdefghij", "   defghij"}},
      {"clear past the right edge", [](TextScreen& s) { s.clearColumns(2, 9, 500); }, {"abcdefghij", "abcdefgh", "abcdefghij", "abcdefghij"}},
      {"clear below the screen", [](TextScreen& s) { s.clearRows(26, 40); s.clearColumns(0, 1, 80); },
       {"abcdefghij", "abcdefghij", "abcdefghij", "abcdefghij"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextScreen s;
    for (int r = 1; r <= 4; ++r) {
      s.locate(r, 1);
      s.write(line);
    }
    s.locate(9, 9);
    s.setColors(2, 4);
    c.act(s);
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(s.rowTrimmed(r), c.rows[r - 1]) << "row " << r;
    EXPECT_EQ(s.row(), 9);  // the cursor stays
    EXPECT_EQ(s.col(), 9);
  }
  screen.setColors(2, 4);
  screen.clearColumns(1, 1, 1);
  EXPECT_EQ(screen.attrAt(1, 1), 0x42);  // blanks take the current colours
  EXPECT_EQ(screen.attrAt(1, 2), 0x07);
}

TEST_F(TextScreenTest, ScrollingARangeOfRowsUpAndDown) {
  struct Case {
    bool up;
    int top, bottom, count;
    // rows 1-6 and 25 after marking them "r1".."r25"; "" is a new blank row
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {true, 2, 4, 1, {"r1", "r3", "r4", "", "r5", "r6", "r25"}},
      {false, 2, 4, 1, {"r1", "", "r2", "r3", "r5", "r6", "r25"}},
      {true, 1, 6, 2, {"r3", "r4", "r5", "r6", "", "", "r25"}},
      {false, 3, 6, 3, {"r1", "r2", "", "", "", "r3", "r25"}},
      {true, 2, 4, 3, {"r1", "", "", "", "r5", "r6", "r25"}},     // the whole range
      {false, 2, 4, 99, {"r1", "", "", "", "r5", "r6", "r25"}},   // more than the range
      {true, 1, 25, 1, {"r2", "r3", "r4", "r5", "r6", "r7", ""}},  // row 25 too when asked
      {false, 20, 30, 1, {"r1", "r2", "r3", "r4", "r5", "r6", "r24"}},
      {true, 4, 4, 1, {"r1", "r2", "r3", "", "r5", "r6", "r25"}},
      {true, 2, 4, 0, {"r1", "r2", "r3", "r4", "r5", "r6", "r25"}},
      {false, 2, 4, -1, {"r1", "r2", "r3", "r4", "r5", "r6", "r25"}},
      {true, 5, 2, 1, {"r1", "r2", "r3", "r4", "r5", "r6", "r25"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.up ? "up " : "down ") << c.top << "-" << c.bottom << " by " << c.count);
    markRows();
    screen.setColors(7, 1);
    screen.locate(10, 10);
    if (c.up) {
      screen.scrollRowsUp(c.top, c.bottom, c.count);
    } else {
      screen.scrollRowsDown(c.top, c.bottom, c.count);
    }
    for (int r = 1; r <= 6; ++r) EXPECT_EQ(screen.rowTrimmed(r), c.rows[r - 1]) << "row " << r;
    EXPECT_EQ(screen.rowTrimmed(25), c.rows[6]);
    for (int r = 1; r <= 25; ++r) {
      if (screen.rowTrimmed(r).empty()) {
        ASSERT_EQ(screen.attrAt(r, 80), 0x17) << "row " << r;
      }
    }
    expectCursor(10, 10);
    screen.setColors(7, 0);
    screen.clear();
  }
}

// `text`, then "Z" in column `z_col` (0: no Z).
std::string WithZAt(std::string text, int z_col) {
  if (z_col == 0) return text;
  text.resize(static_cast<std::size_t>(z_col - 1), ' ');
  return text + "Z";
}

TEST_F(TextScreenTest, InsertingAndDeletingCellsShiftsTheRestOfTheRow) {
  struct Case {
    bool insert;
    int row, col, count;
    std::string row2;  // row 2 after "abcdefghij", "Z" in column 80, and the change
    int blanks_from, blanks_to;  // the cells that came in, in the current colours (0: none)
  };
  const std::string ten = "abcdefghij";
  const Case cases[] = {
      {true, 2, 3, 1, "ab cdefghij", 3, 3},           // the Z is pushed out
      {true, 2, 3, 4, "ab    cdefghij", 3, 6},
      {true, 2, 1, 2, "  abcdefghij", 1, 2},
      {true, 2, 3, 78, "ab", 3, 80},                   // the rest of the row
      {true, 2, 3, 999, "ab", 3, 80},                  // more than the rest
      {true, 2, 80, 5, ten, 80, 80},
      {true, 2, 3, 0, WithZAt(ten, 80), 0, 0},
      {true, 2, 81, 1, WithZAt(ten, 80), 0, 0},        // outside the screen: nothing
      {true, 26, 1, 1, WithZAt(ten, 80), 0, 0},
      {false, 2, 3, 1, WithZAt("abdefghij", 79), 80, 80},
      {false, 2, 3, 4, WithZAt("abghij", 76), 77, 80},
      {false, 2, 1, 10, WithZAt("", 70), 71, 80},
      {false, 2, 80, 1, ten, 80, 80},
      {false, 2, 3, 999, "ab", 3, 80},
      {false, 2, 3, -2, WithZAt(ten, 80), 0, 0},
      {false, 0, 3, 1, WithZAt(ten, 80), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.insert ? "insert " : "delete ") << c.count << " at " << c.row << "," << c.col);
    TextScreen s;
    for (int r = 1; r <= 3; ++r) {
      s.locate(r, 1);
      s.write(ten);
    }
    s.locate(2, 80);
    s.writeGlyphs("Z");
    s.locate(9, 9);
    s.setColors(2, 4);
    if (c.insert) {
      s.insertCells(c.row, c.col, c.count);
    } else {
      s.deleteCells(c.row, c.col, c.count);
    }
    EXPECT_EQ(s.rowTrimmed(1), ten);
    EXPECT_EQ(s.rowTrimmed(2), c.row2);
    EXPECT_EQ(s.rowTrimmed(3), ten);
    for (int col = 1; col <= 80; ++col) {
      const bool came_in = col >= c.blanks_from && col <= c.blanks_to;
      EXPECT_EQ(s.attrAt(2, col), came_in ? 0x42 : 0x07) << "column " << col;
    }
    EXPECT_EQ(s.row(), 9);  // the cursor stays
    EXPECT_EQ(s.col(), 9);
  }
}

TEST_F(TextScreenTest, BrightBackgroundsChangeWhatBit7MeansAndRedrawEverything) {
  screen.setColors(16 + 7, 1);
  screen.write("x");
  EXPECT_EQ(screen.attrAt(1, 1), 0x97);
  EXPECT_FALSE(screen.brightBackgrounds());
  screen.clearDirty();
  const auto v = screen.version();
  screen.setBrightBackgrounds(true);
  EXPECT_TRUE(screen.brightBackgrounds());
  EXPECT_EQ(screen.attrAt(1, 1), 0x97);  // the cells keep their bytes
  EXPECT_NE(screen.version(), v);
  EXPECT_EQ(screen.dirtyRows(), (1u << 25) - 1);
  screen.clearDirty();
  screen.setBrightBackgrounds(true);
  EXPECT_EQ(screen.dirtyRows(), 0u);
  screen.setBrightBackgrounds(false);
  EXPECT_FALSE(screen.brightBackgrounds());
}

TEST_F(TextScreenTest, VersionAndDirtyRowsFollowWhatTheVisiblePageShows) {
  auto changed = [&](auto&& action) {
    const auto v = screen.version();
    screen.clearDirty();
    action();
    return screen.version() != v;
  };
  EXPECT_TRUE(changed([&] { screen.write("x"); }));
  EXPECT_EQ(screen.dirtyRows(), 1u);
  EXPECT_TRUE(changed([&] { screen.locate(10, 10); }));
  EXPECT_FALSE(changed([&] { screen.locate(10, 10); }));
  EXPECT_TRUE(changed([&] { screen.setCursorVisible(false); }));
  EXPECT_TRUE(changed([&] { screen.write("\x1d"); }));
  EXPECT_FALSE(changed([&] { screen.setColors(3, 2); }));
  EXPECT_TRUE(changed([&] { screen.locate(24, 1); screen.write("\r"); }));
  EXPECT_EQ(screen.dirtyRows(), 0xFFFFFFu);  // rows 1-24, not 25
  EXPECT_TRUE(changed([&] { screen.locate(25, 1); screen.write("s"); }));
  EXPECT_EQ(screen.dirtyRows(), 1u << 24);

  screen.setMode(0, 0, 1, 0);
  screen.locate(3, 3);
  EXPECT_FALSE(changed([&] { screen.write("\b\x1d"); }));
  EXPECT_EQ(screen.dirtyRows(), 0u);  // a hidden page changed
  EXPECT_TRUE(changed([&] { screen.setMode(0, 0, 1, 1); }));
  EXPECT_EQ(screen.dirtyRows(), (1u << 25) - 1);
}

TEST(Cp437Test, GlyphsForControlCodesBoxesAndSymbols) {
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(Cp437ToUnicode(31), U'\u25BC');
  EXPECT_EQ(Cp437ToUnicode('A'), U'A');
  EXPECT_EQ(Cp437ToUnicode(127), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(128), U'\u00C7');
  EXPECT_EQ(Cp437ToUnicode(179), U'\u2502');
  EXPECT_EQ(Cp437ToUnicode(219), U'\u2588');
  EXPECT_EQ(Cp437ToUnicode(225), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(254), U'\u25A0');
  EXPECT_EQ(Cp437ToUnicode(255), U' ');
  EXPECT_EQ(Cp437ToUtf8("\x01 \xC9\xCD\xBB A"), "\u263A \u2554\u2550\u2557 A");
}

TEST(Cp437Test, EveryCodeButTheBlanksHasItsOwnVisibleGlyph) {
  std::set<char32_t> seen;
  for (int c = 1; c < 255; ++c) {
    if (c == ' ') continue;
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    EXPECT_GT(u, U' ') << c;
    EXPECT_TRUE(seen.insert(u).second) << "code " << c << " repeats a glyph";
  }
}

}  // namespace
// The one colour map between the PC's colours and the escape codes' (ANSI) order.
TEST(ColourMapTest, RedAndBlueChangePlacesEitherWay) {
  struct Case {
    int ansi, pc;
    const char* colour;
  };
  const Case cases[] = {{0, 0, "black"}, {1, 4, "red"},     {2, 2, "green"}, {3, 6, "yellow, the PC's brown"},
                        {4, 1, "blue"},  {5, 5, "magenta"}, {6, 3, "cyan"},  {7, 7, "white, the PC's light grey"}};
  for (const Case& c : cases) {
    EXPECT_EQ(PcColourOfAnsi(c.ansi), c.pc) << c.colour;
    EXPECT_EQ(AnsiColourOfPc(c.pc), c.ansi) << c.colour;
  }
}

}  // namespace zarnok
