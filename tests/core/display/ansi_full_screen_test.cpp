// The ANSI display as full-screen programs use it: inserting and deleting lines and characters,
// erasing characters, absolute moves, tab stops, scrolling by n and within a region, index and
// reverse index, repeat, auto-wrap off, the PC's glyphs for control codes and iCE colours. Each
// table starts from a marked screen and names the bytes, the rows that show and the cursor.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "ansi_cuts.h"
#include "core/display/ansi_display.h"

namespace zarnok::testing {
namespace {

struct CountingBeep : BeepSink {
  int beeps = 0;
  void beep() override { ++beeps; }
};

constexpr const char* kStatus = "status line: the program's own";

// A display with rows 1-24 marked "r1".."r24" (or left blank) and the program's status line on
// row 25.
class AnsiFullScreenTest : public ::testing::Test {
 protected:
  AnsiFullScreenTest() { Fresh(true); }

  void Fresh(bool marked) {
    st = SharedState{};
    screen = TextScreen(&beeper);
    out = RecordingOutlet{};
    screen.locate(25, 1);
    screen.write(kStatus);
    screen.locate(1, 1);
    if (marked) {
      for (int r = 1; r <= 24; ++r) Show("\x1b[" + std::to_string(r) + "Hr" + std::to_string(r));
      Show("\x1b[H");
    }
  }
  void Show(std::string_view bytes) { AnsiDisplayChunk(st, screen, out, bytes); }
  std::string Row(int r) const { return screen.rowTrimmed(r); }
  std::pair<int, int> Cursor() const { return {screen.row(), screen.col()}; }
  // Rows 1-24 as "r1".."r24" would show them after the change: "" for a blank row.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= 24; ++r) rows.push_back(Row(r));
    return rows;
  }

  CountingBeep beeper;
  SharedState st;
  TextScreen screen;
  RecordingOutlet out;
};

// "r1".."r24" with the rows named moved: rows(ranges) lists, for each row 1-24, its mark's
// number or 0 for blank.
std::vector<std::string> Marks(const std::vector<int>& numbers) {
  std::vector<std::string> rows;
  for (const int n : numbers) rows.push_back(n == 0 ? "" : "r" + std::to_string(n));
  return rows;
}

// Rows 1-24 from pieces: {first, last} counts up (or down when first > last); {0, k} is k blanks.
std::vector<int> Numbers(std::initializer_list<std::pair<int, int>> pieces) {
  std::vector<int> rows;
  for (const auto& [from, to] : pieces) {
    if (from == 0) {
      rows.insert(rows.end(), static_cast<std::size_t>(to), 0);
    } else {
      for (int n = from; from <= to ? n <= to : n >= to; from <= to ? ++n : --n) rows.push_back(n);
    }
  }
  return rows;
}

TEST_F(AnsiFullScreenTest, AbsoluteAndLineMovesStayOnRows1To24) {
  struct Case {
    const char* bytes;
    int row, col;
  };
  const Case cases[] = {
      {"\x1b[5;10H\x1b[20G", 5, 20}, {"\x1b[5;10H\x1b[G", 5, 1},    {"\x1b[5;10H\x1b[0G", 5, 1},
      {"\x1b[5;10H\x1b[99G", 5, 80}, {"\x1b[5;10H\x1b[33`", 5, 33}, {"\x1b[5;10H\x1b[7d", 7, 10},
      {"\x1b[5;10H\x1b[d", 1, 10},   {"\x1b[5;10H\x1b[0d", 1, 10},  {"\x1b[5;10H\x1b[25d", 24, 10},
      {"\x1b[5;10H\x1b[99d", 24, 10}, {"\x1b[5;10H\x1b[2E", 7, 1},  {"\x1b[5;10H\x1b[E", 6, 1},
      {"\x1b[5;10H\x1b[99E", 24, 1}, {"\x1b[5;10H\x1b[3F", 2, 1},   {"\x1b[5;10H\x1b[99F", 1, 1},
  };
  for (const Case& c : cases) {
    Show(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiFullScreenTest, InsertDeleteAndEraseCharacters) {
  struct Case {
    const char* bytes;  // after "abcdefghij" on row 1 and the cursor on column 3
    std::string row1;
    int col;  // where the cursor is then (row 1)
  };
  const Case cases[] = {
      {"\x1b[@", "ab cdefghij", 3},          {"\x1b[0@", "ab cdefghij", 3},     {"\x1b[3@", "ab   cdefghij", 3},
      {"\x1b[99@", "ab", 3},                 {"\x1b[P", "abdefghij", 3},        {"\x1b[0P", "abdefghij", 3},
      {"\x1b[4P", "abghij", 3},              {"\x1b[99P", "ab", 3},             {"\x1b[X", "ab defghij", 3},
      {"\x1b[0X", "ab defghij", 3},          {"\x1b[4X", "ab    ghij", 3},      {"\x1b[9999X", "ab", 3},
      {"\x1b[K", "ab", 3},                   {"\x1b[1K", "   defghij", 3},      {"\x1b[1G\x1b[1K", " bcdefghij", 1},
      {"\x1b[80G\x1b[1K", "", 80},           {"\x1b[80G\x1b[5@", "abcdefghij", 80}, {"\x1b[80G\x1b[5P", "abcdefghij", 80},
      {"\x1b[2@XY", "abXYcdefghij", 5},      {"\x1b[1;71H\x1b[@", "abcdefghij", 71},
  };
  for (const Case& c : cases) {
    Fresh(false);
    Show(std::string("abcdefghij\x1b[1;3H") + c.bytes);
    EXPECT_EQ(Row(1), c.row1) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(1, c.col)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(2), "") << ::testing::PrintToString(c.bytes);
  }
  // What comes in takes the current background.
  Fresh(false);
  Show("abcdefghij\x1b[44m\x1b[1;3H\x1b[2P\x1b[1;3H\x1b[@\x1b[1;5H\x1b[X");
  EXPECT_EQ(screen.attrAt(1, 80), 0x17);
  EXPECT_EQ(screen.attrAt(1, 3), 0x17);
  EXPECT_EQ(screen.attrAt(1, 5), 0x17);
  EXPECT_EQ(screen.attrAt(1, 4), 0x07);
}

TEST_F(AnsiFullScreenTest, InsertAndDeleteLinesWithinTheRegion) {
  struct Case {
    const char* bytes;
    std::vector<int> rows;  // the marks rows 1-24 show, 0 for blank
    int row;                // the cursor's row; its column is 1
  };
  const Case cases[] = {
      {"\x1b[5;7H\x1b[L", Numbers({{1, 4}, {0, 1}, {5, 23}}), 5},
      {"\x1b[5;7H\x1b[0L", Numbers({{1, 4}, {0, 1}, {5, 23}}), 5},
      {"\x1b[5;7H\x1b[3L", Numbers({{1, 4}, {0, 3}, {5, 21}}), 5},
      {"\x1b[5;7H\x1b[99L", Numbers({{1, 4}, {0, 20}}), 5},
      {"\x1b[24;7H\x1b[L", Numbers({{1, 23}, {0, 1}}), 24},
      {"\x1b[5;7H\x1b[1M", Numbers({{1, 4}, {6, 24}, {0, 1}}), 5},
      {"\x1b[5;7H\x1b[3M", Numbers({{1, 4}, {8, 24}, {0, 3}}), 5},
      {"\x1b[1;7H\x1b[99M", Numbers({{0, 24}}), 1},
      {"\x1b[24;7H\x1b[2M", Numbers({{1, 23}, {0, 1}}), 24},
      // a region of rows 3-10: lines come and go inside it only
      {"\x1b[3;10r\x1b[5;7H\x1b[L", Numbers({{1, 4}, {0, 1}, {5, 9}, {11, 24}}), 5},
      {"\x1b[3;10r\x1b[5;7H\x1b[2M", Numbers({{1, 4}, {7, 10}, {0, 2}, {11, 24}}), 5},
      {"\x1b[3;10r\x1b[10;7H\x1b[9L", Numbers({{1, 9}, {0, 1}, {11, 24}}), 10},
      {"\x1b[3;10r\x1b[3;7H\x1b[99M", Numbers({{1, 2}, {0, 8}, {11, 24}}), 3},
  };
  for (const Case& c : cases) {
    Fresh(true);
    Show(c.bytes);
    EXPECT_EQ(Rows(), Marks(c.rows)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, 1)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(25), kStatus) << ::testing::PrintToString(c.bytes);
  }
  // Outside the region nothing moves, and the cursor stays.
  Fresh(true);
  Show("\x1b[3;10r\x1b[15;7H\x1b[L\x1b[2;7H\x1b[M");
  EXPECT_EQ(Rows(), Marks(Numbers({{1, 24}})));
  EXPECT_EQ(Cursor(), std::make_pair(2, 7));
}

TEST_F(AnsiFullScreenTest, ScrollingUpAndDownByN) {
  struct Case {
    const char* bytes;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {"\x1b[S", Numbers({{2, 24}, {0, 1}})},
      {"\x1b[0S", Numbers({{2, 24}, {0, 1}})},
      {"\x1b[3S", Numbers({{4, 24}, {0, 3}})},
      {"\x1b[24S", Numbers({{0, 24}})},
      {"\x1b[999S", Numbers({{0, 24}})},
      {"\x1b[T", Numbers({{0, 1}, {1, 23}})},
      {"\x1b[2T", Numbers({{0, 2}, {1, 22}})},
      {"\x1b[99T", Numbers({{0, 24}})},
      {"\x1b[1;2;3;4;5T", Numbers({{1, 24}})},  // xterm's mouse tracking, not a scroll
      {"\x1b[3;10r\x1b[2S", Numbers({{1, 2}, {5, 10}, {0, 2}, {11, 24}})},
      {"\x1b[3;10r\x1b[T", Numbers({{1, 2}, {0, 1}, {3, 9}, {11, 24}})},
      {"\x1b[3;10r\x1b[99T", Numbers({{1, 2}, {0, 8}, {11, 24}})},
  };
  for (const Case& c : cases) {
    Fresh(true);
    Show(c.bytes);
    EXPECT_EQ(Rows(), Marks(c.rows)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(25), kStatus);
  }
  // The cursor stays where it was.
  Fresh(true);
  Show("\x1b[7;9H\x1b[2S\x1b[T");
  EXPECT_EQ(Cursor(), std::make_pair(7, 9));
}

TEST_F(AnsiFullScreenTest, LineFeedIndexAndReverseIndexScrollAtTheRegionsEdges) {
  struct Case {
    const char* bytes;
    std::vector<int> rows;
    int row, col;
  };
  const Case cases[] = {
      // the whole screen
      {"\x1b[24;5H\n", Numbers({{2, 24}, {0, 1}}), 24, 5},
      {"\x1b[24;5H\x1b" "D", Numbers({{2, 24}, {0, 1}}), 24, 5},
      {"\x1b[24;5H\x1b" "E", Numbers({{2, 24}, {0, 1}}), 24, 1},
      {"\x1b[10;5H\x1b" "E", Numbers({{1, 24}}), 11, 1},
      {"\x1b[1;5H\x1bM", Numbers({{0, 1}, {1, 23}}), 1, 5},
      {"\x1b[9;5H\x1bM", Numbers({{1, 24}}), 8, 5},
      // a region of rows 3-10
      {"\x1b[3;10r", Numbers({{1, 24}}), 1, 1},  // setting it takes the cursor home
      {"\x1b[3;10r\x1b[10;5H\n", Numbers({{1, 2}, {4, 10}, {0, 1}, {11, 24}}), 10, 5},
      {"\x1b[3;10r\x1b[10;5H\x1b" "D\x1b" "D", Numbers({{1, 2}, {5, 10}, {0, 2}, {11, 24}}), 10, 5},
      {"\x1b[3;10r\x1b[10;5H\x1b" "E", Numbers({{1, 2}, {4, 10}, {0, 1}, {11, 24}}), 10, 1},
      {"\x1b[3;10r\x1b[3;5H\x1bM", Numbers({{1, 2}, {0, 1}, {3, 9}, {11, 24}}), 3, 5},
      {"\x1b[3;10r\x1b[1;5H\x1bM", Numbers({{1, 24}}), 1, 5},        // above the region, on row 1
      {"\x1b[3;10r\x1b[2;5H\x1bM\x1bM", Numbers({{1, 24}}), 1, 5},
      {"\x1b[3;10r\x1b[24;5H\n", Numbers({{1, 24}}), 24, 5},        // below it, on row 24
      {"\x1b[3;10r\x1b[12;5H\n\n", Numbers({{1, 24}}), 14, 5},
      {"\x1b[3;10r\x1b[9;5H\n\n\n", Numbers({{1, 2}, {5, 10}, {0, 2}, {11, 24}}), 10, 5},
      // ESC[r and ESC[0;0r are the whole screen again; a region past row 24 ends at row 24
      {"\x1b[3;10r\x1b[r\x1b[24;5H\n", Numbers({{2, 24}, {0, 1}}), 24, 5},
      {"\x1b[3;10r\x1b[0;0r\x1b[24;5H\n", Numbers({{2, 24}, {0, 1}}), 24, 5},
      {"\x1b[20;99r\x1b[24;5H\n", Numbers({{1, 19}, {21, 24}, {0, 1}}), 24, 5},
      {"\x1b[20;25r\x1b[24;5H\n", Numbers({{1, 19}, {21, 24}, {0, 1}}), 24, 5},
      {"\x1b[;5r\x1b[5;5H\n", Numbers({{2, 5}, {0, 1}, {6, 24}}), 5, 5},
      // a region of one row, or upside down, is refused: the old one stays, the cursor too
      {"\x1b[7;9H\x1b[5;5r\x1b[24;5H\n", Numbers({{2, 24}, {0, 1}}), 24, 5},
      {"\x1b[7;9H\x1b[5;5r", Numbers({{1, 24}}), 7, 9},
      {"\x1b[3;10r\x1b[7;9H\x1b[24;24r\x1b[10;5H\n", Numbers({{1, 2}, {4, 10}, {0, 1}, {11, 24}}), 10, 5},
      {"\x1b[3;10r\x1b[7;9H\x1b[10;3r\x1b[10;5H\n", Numbers({{1, 2}, {4, 10}, {0, 1}, {11, 24}}), 10, 5},
      {"\x1b[30;40r\x1b[24;5H\n", Numbers({{2, 24}, {0, 1}}), 24, 5},
      // ESC[H is the screen's, not the region's
      {"\x1b[3;10r\x1b[H", Numbers({{1, 24}}), 1, 1},
      {"\x1b[3;10r\x1b[20;5H", Numbers({{1, 24}}), 20, 5},
  };
  for (const Case& c : cases) {
    Fresh(true);
    Show(c.bytes);
    EXPECT_EQ(Rows(), Marks(c.rows)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(25), kStatus) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiFullScreenTest, CursorUpAndDownStopAtTheRegionFromInsideIt) {
  struct Case {
    const char* bytes;
    int row, col;
  };
  const Case cases[] = {
      {"\x1b[3;10r\x1b[5;5H\x1b[9A", 3, 5},  {"\x1b[3;10r\x1b[5;5H\x1b[9B", 10, 5},
      {"\x1b[3;10r\x1b[1;5H\x1b[99B", 10, 5}, {"\x1b[3;10r\x1b[2;5H\x1b[99A", 1, 5},
      {"\x1b[3;10r\x1b[15;5H\x1b[99A", 3, 5}, {"\x1b[3;10r\x1b[15;5H\x1b[99B", 24, 5},
      {"\x1b[3;10r\x1b[5;5H\x1b[2A", 3, 5},  {"\x1b[3;10r\x1b[10;5H\x1b[B", 10, 5},
      {"\x1b[3;10r\x1b[5;5H\x1b[9F", 3, 1},  {"\x1b[3;10r\x1b[5;5H\x1b[9E", 10, 1},
  };
  for (const Case& c : cases) {
    Fresh(true);
    Show(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiFullScreenTest, TextWrapsAtOnceAndScrollsTheRegion) {
  struct Case {
    const char* bytes;
    std::vector<std::pair<int, std::string>> rows;  // rows to look at and what they show
    int row, col;
  };
  const std::string far = std::string(79, ' ');
  const Case cases[] = {
      {"\x1b[2J\x1b[1;79Habc", {{1, std::string(78, ' ') + "ab"}, {2, "c"}}, 2, 2},
      {"\x1b[2J\x1b[1;80Ha", {{1, far + "a"}, {2, ""}}, 2, 1},  // column 80 wraps at once
      {"\x1b[2J\x1b[24;80Hx", {{23, far + "x"}, {24, ""}}, 24, 1},
      // with a region of rows 3-10, wrapping on its last row scrolls it alone
      {"\x1b[3;10r\x1b[10;80HXY", {{2, "r2"}, {3, "r4"}, {9, "r10" + std::string(76, ' ') + "X"}, {10, "Y"}, {11, "r11"}}, 10, 2},
      {"\x1b[3;10r\x1b[24;79HXYZ", {{23, "r23"}, {24, "Z24" + std::string(75, ' ') + "XY"}}, 24, 2},
      // auto-wrap off: the last column takes every character past it
      {"\x1b[2J\x1b[?7l\x1b[1;78Habcdef", {{1, std::string(77, ' ') + "abf"}, {2, ""}}, 1, 80},
      {"\x1b[2J\x1b[?7l\x1b[24;80Hxyz", {{23, ""}, {24, far + "z"}}, 24, 80},
      {"\x1b[2J\x1b[?7l\x1b[?7h\x1b[1;80Hab", {{1, far + "a"}, {2, "b"}}, 2, 2},
      {"\x1b[2J\x1b[?7;25l\x1b[1;80Hab", {{1, far + "b"}, {2, ""}}, 1, 80},
  };
  for (const Case& c : cases) {
    Fresh(true);
    Show(c.bytes);
    for (const auto& [r, text] : c.rows) EXPECT_EQ(Row(r), text) << "row " << r << " " << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(25), kStatus);
  }
}

TEST_F(AnsiFullScreenTest, TabStopsForwardBackSetAndCleared) {
  struct Case {
    const char* bytes;
    int col;
  };
  const Case cases[] = {
      {"\t", 9},                       {"\t\t", 17},                    {"\x1b[1;74H\t", 80},
      {"\x1b[1;80H\t", 80},            {"\x1b[I", 9},                   {"\x1b[0I", 9},
      {"\x1b[3I", 25},                 {"\x1b[99I", 80},                {"\x1b[1;20H\x1b[Z", 17},
      {"\x1b[1;17H\x1b[Z", 9},         {"\x1b[1;20H\x1b[2Z", 9},        {"\x1b[1;20H\x1b[99Z", 1},
      {"\x1b[1;5H\x1b[Z", 1},          {"\x1b[Z", 1},                   {"\x1b[1;5H\x1bH\r\t", 5},
      {"\x1b[1;5H\x1bH\x1b[1;9H\x1b[Z", 5}, {"\x1b[1;9H\x1b[g\r\t", 17}, {"\x1b[1;9H\x1b[0g\r\t", 17},
      {"\x1b[3g\t", 80},               {"\x1b[3g\x1b[1;50H\x1b[Z", 1},  {"\x1b[3g\x1b[1;30H\x1bH\r\x1b[2I", 80},
      {"\x1b[1;9H\x1b[2g\r\t", 9},     // other values clear nothing
  };
  for (const Case& c : cases) {
    Fresh(false);
    Show(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(1, c.col)) << ::testing::PrintToString(c.bytes);
  }
  // A tab moves: it leaves what it passes over as it was.
  Fresh(false);
  Show("abcdefghijkl\r\tX");
  EXPECT_EQ(Row(1), "abcdefghXjkl");
}

TEST_F(AnsiFullScreenTest, RepeatDrawsTheCharacterJustDrawnToTheEndOfItsRow) {
  struct Case {
    const char* bytes;
    std::string row1, row2;
    int row, col;
  };
  const Case cases[] = {
      {"a\x1b[3b", "aaaa", "", 1, 5},
      {"a\x1b[b", "aa", "", 1, 3},
      {"a\x1b[0b", "aa", "", 1, 3},
      {"xa\x1b[2bz", "xaaaz", "", 1, 6},
      {"\x1b[3b", "", "", 1, 1},                  // nothing drawn yet
      {"a\r\x1b[3b", "a", "", 1, 1},              // a control code between
      {"a\x1b[1m\x1b[3b", "a", "", 1, 2},         // a sequence between
      {"a\x1b[2b\x1b[2b", "aaa", "", 1, 4},       // a repeat repeats nothing after it
      {"\x1b[1;77Hab\x1b[9b", std::string(76, ' ') + "abbb", "", 2, 1},
      {"\x1b[1;80Hc\x1b[5b", std::string(79, ' ') + "c", "ccccc", 2, 6},  // after the wrap, on the new row
  };
  for (const Case& c : cases) {
    Fresh(false);
    Show(c.bytes);
    EXPECT_EQ(Row(1), c.row1) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(2), c.row2) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
  }
  Fresh(false);
  Show("\x1b[33mq");
  Show("\x1b[4b");  // the character came with the chunk before
  EXPECT_EQ(Row(1), "qqqqq");
  EXPECT_EQ(screen.attrAt(1, 5), 0x06);
}

TEST_F(AnsiFullScreenTest, SgrElevenShowsThePcsGlyphsForControlCodesAndTenEndsThat) {
  struct Case {
    std::string bytes;
    std::string row1;
    int row, col;
    int beeps;
  };
  const Case cases[] = {
      {"\x1b[11m\a\t\x01\x10\x18", "\a\t\x01\x10\x18", 1, 6, 0},
      {"\x1b[11m\x0e\x0f\x1b[10m", "\x0e\x0f", 1, 3, 0},
      {"\x1b[11m\x1b[10m\a\tx", "        x", 1, 10, 1},
      {"\x1b[0;11m\x04\x1b[0m\x04", "\x04\x04", 1, 3, 0},  // SGR 0 leaves it (ESC[0;10m ends it)
      {"\x1b[11mab\rc\r\nd\bX", "cb", 2, 2, 0},           // line ends and backspace still move
      {"\x1b[11m\x1b[2;5H\x1b[1;31m\x19", "", 2, 6, 0},   // sequences still act
      {std::string("\x1b[11ma\0\x7f" "b", 9), "ab", 1, 3, 0},  // NUL and DEL stay padding
      {"\x1b[4mu\x1b[24mv", "uv", 1, 3, 0},               // underline: a colour screen has none
  };
  for (const Case& c : cases) {
    Fresh(false);
    Show(c.bytes);
    EXPECT_EQ(Row(1), c.row1) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(beeper.beeps, c.beeps) << ::testing::PrintToString(c.bytes);
    beeper.beeps = 0;
  }
  Fresh(false);
  Show("\x1b[4;33mu");
  EXPECT_EQ(screen.attrAt(1, 1), 0x06);
}

TEST_F(AnsiFullScreenTest, IceColoursMakeBlinkABrightBackground) {
  Show("\x1b[2J\x1b[5;44mX");
  EXPECT_EQ(screen.attrAt(1, 1), 0x97);
  EXPECT_FALSE(screen.brightBackgrounds());
  Show("\x1b[?33h");
  EXPECT_TRUE(screen.brightBackgrounds());
  EXPECT_EQ(screen.attrAt(1, 1), 0x97);  // the same byte, now a bright blue background
  Show("\x1b[0mtext\x1b[?33l");
  EXPECT_FALSE(screen.brightBackgrounds());
  Show("\x1b[?25;33h");
  EXPECT_TRUE(screen.brightBackgrounds());
}

// Whatever the sequence and wherever the cursor, row 25 stays the program's.
TEST_F(AnsiFullScreenTest, NoSequenceTouchesTheStatusLine) {
  const char* sequences[] = {
      "\n",        "\x1b" "D",  "\x1b" "E", "\x1bM",     "\x1b[L",    "\x1b[99L",   "\x1b[M",    "\x1b[99M",
      "\x1b[S",    "\x1b[99S",  "\x1b[T",   "\x1b[99T",  "\x1b[@",    "\x1b[99@",   "\x1b[P",    "\x1b[99P",
      "\x1b[X",    "\x1b[99X",  "\x1b[K",   "\x1b[1K",   "\x1b[2K",   "\x1b[J",     "\x1b[1J",   "\x1b[2J",
      "\x1b[99B",  "\x1b[99E",  "\x1b[99d", "\x1b[25H",  "\x1b[99;99H", "x\x1b[99b", "\x1b[1;25r\n", "\x1b[24;99r\n",
      "\x1b[?7lxyz", "\x1b[11m\x19\x1b[10m", "\x1b[I\x1b[Z", "abcdef", "\f",
  };
  for (const char* seq : sequences) {
    for (const char* at : {"\x1b[24;1H", "\x1b[24;80H", "\x1b[23;80H", "\x1b[1;1H"}) {
      Fresh(true);
      Show("\x1b[44m");
      Show(std::string(at) + seq);
      Show(std::string(at) + seq + seq);
      ASSERT_EQ(Row(25), kStatus) << ::testing::PrintToString(std::string(at) + seq);
      for (int c = 1; c <= 80; ++c) ASSERT_EQ(screen.attrAt(25, c), 0x07) << ::testing::PrintToString(seq);
      ASSERT_LE(screen.row(), 24) << ::testing::PrintToString(std::string(at) + seq);
    }
  }
}

// Cut anywhere, the new sequences give the screen they give in one piece.
TEST_F(AnsiFullScreenTest, EveryChunkBoundaryGivesTheSameScreen) {
  const std::string text =
      "r1\r\nr2\r\nr3\r\nr4\r\nr5\x1b[3;20r\x1b[20;1Hbottom\n\x1b" "D\x1b" "E\x1b[3;1H\x1bM\x1b[2L\x1b[M"
      "\x1b[1;5Habcdef\x1b[1;6H\x1b[2@\x1b[P\x1b[2X\x1b[5G\x1b[7d\x1b[Iq\x1b[2Z\x1b[1;30H\x1bH\x1b[0g\x1b[3g"
      "\tz\x1b[2S\x1b[T\x1b[11m\x01\x07\x1b[10mw\x1b[3bv\x1b[?7l\x1b[5;75Hwrapless\x1b[?7h\x1b[r\x1b[?33h"
      "\x1b[24;79Hend\x1b[?33l";
  const auto shown = ExpectTheSameWhereverCut(text, 5);
  const TextScreen& whole = shown->screen;
  EXPECT_EQ(whole.rowTrimmed(1), "\x01\x07wwwwv");
  EXPECT_EQ(whole.rowTrimmed(4), std::string(74, ' ') + "wrapls");
  EXPECT_EQ(whole.rowTrimmed(5), std::string(8, ' ') + "q");
  EXPECT_EQ(whole.rowTrimmed(17), "bottom");
  EXPECT_EQ(whole.rowTrimmed(23), std::string(78, ' ') + "en");
  EXPECT_EQ(whole.rowTrimmed(24), "d");
}

}  // namespace
}  // namespace zarnok::testing
