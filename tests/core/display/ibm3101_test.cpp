// The IBM 3101 display: Alt-I, and the remote driving the cursor with the 3101's codes.
#include <string>
#include <vector>

#include "core/base/capture_channel.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

// ESC Y with the row and column bytes of a position.
std::string At(int row, int col) { return std::string("\x1bY") + static_cast<char>(row + 31) + static_cast<char>(col + 31); }

// Every test starts with the emulation on, row 25 drawn and both cursors at home, so a test states
// positions without first looking where earlier output ended.
class Ibm3101Test : public ProgramTest {
 protected:
  // The order matters: the form feed comes last so that the emulation, already on, handles it and
  // wipes what the two Alt commands showed in the terminal area.
  void SetUp() override {
    BootToCleanScreen();
    Press("Alt-I");
    ASSERT_TRUE(st().Ibm3101On);
    Press("Alt-C");    // row 25 drawn
    Receive("\x0C");  // a clean terminal area, the cursor at home
  }
  // Compares the emulation's own position and the console's, which must agree while only received
  // data moves the cursor. A test where the two may differ reads st().Ibm3101 directly.
  void ExpectCursor(int row, int col, const std::string& what) {
    EXPECT_EQ(st().Ibm3101.Row, row) << what;
    EXPECT_EQ(st().Ibm3101.Col, col) << what;
    EXPECT_EQ(sim.screen().row(), row) << what << " (console)";
    EXPECT_EQ(sim.screen().col(), col) << what << " (console)";
  }
};

// The count is taken after SetUp, which has already pressed Alt-I once, so only the beeps of these
// two presses are measured: one for each.
TEST_F(Ibm3101Test, AltITurnsTheEmulationOffAndOn) {
  const int beeps = sim.beeps();
  Press("Alt-I");
  EXPECT_FALSE(st().Ibm3101On);
  EXPECT_EQ(sim.beeps(), beeps + 1);
  EXPECT_TRUE(ScreenHas("===I.B.M. 3101 Operation Off"));
  Press("Alt-I");
  EXPECT_TRUE(st().Ibm3101On);
  EXPECT_EQ(sim.beeps(), beeps + 2);
  EXPECT_TRUE(ScreenHas("===I.B.M. 3101 Operation On"));
}

TEST_F(Ibm3101Test, CursorCodes) {
  struct Case {
    std::string what;
    std::string bytes;
    int row, col;
  };
  // A position byte is the row or column plus 31: '$' (36) is row 5, ')' (41) column 10, '8' (56)
  // row 25 and 'q' (113) column 82, the last two out of range. Literals such as "\x1b" "A" are
  // split because a hex escape would otherwise take the letter as another digit.
  const std::vector<Case> cases = {
      {"ESC Y", At(5, 10), 5, 10},
      {"ESC Y with the bytes 32 32 homes", "\x1bY  ", 1, 1},
      {"a row byte of 31 gives row 1", At(7, 7) + "\x1bY\x1f)", 1, 10},
      {"a row byte above 55 gives row 1", At(7, 7) + "\x1bY8)", 1, 10},
      {"a column past 80 gives column 1", At(7, 7) + "\x1bY$q", 5, 1},
      {"line feed keeps the column", At(10, 7) + "\n", 11, 7},
      {"22 is a line feed", At(10, 7) + "\x16", 11, 7},
      {"carriage return", At(10, 7) + "\r", 10, 1},
      {"30 goes up a row", At(10, 7) + "\x1e", 9, 7},
      {"30 on row 1 homes", At(1, 7) + "\x1e", 1, 1},
      {"backspace", At(10, 7) + "\b", 10, 6},
      {"backspace in column 1 is ignored", At(10, 1) + "\b", 10, 1},
      {"28 goes right", At(10, 7) + "\x1c", 10, 8},
      {"28 in column 80 is ignored", At(10, 80) + "\x1c", 10, 80},
      {"ESC A", At(10, 7) + "\x1b" "A", 9, 7},
      {"ESC A on row 1", At(1, 7) + "\x1b" "A", 1, 7},
      {"ESC B", At(10, 7) + "\x1b" "B", 11, 7},
      {"ESC B on row 24", At(24, 7) + "\x1b" "B", 24, 7},
      {"ESC C", At(10, 7) + "\x1b" "C", 10, 8},
      {"ESC C past column 80", At(10, 80) + "\x1b" "C", 11, 1},
      {"ESC C past the corner", At(24, 80) + "\x1b" "C", 24, 1},
      {"ESC D", At(10, 7) + "\x1b" "D", 10, 6},
      {"ESC D before column 1", At(10, 1) + "\x1b" "D", 9, 80},
      {"ESC D at home", At(1, 1) + "\x1b" "D", 1, 80},
      {"other codes and sequences are ignored", At(10, 7) + "\x01\x1b" "Q\x7F", 10, 8},
      {"text moves the cursor", At(10, 78) + "abc", 11, 1},
      {"form feed homes", At(10, 7) + "\x0C", 1, 1},
  };
  // The cases share one screen and nothing is reset between them, so each sets its own starting
  // position before the code it checks.
  for (const Case& c : cases) {
    Receive(c.bytes);
    ExpectCursor(c.row, c.col, c.what);
  }
}

TEST_F(Ibm3101Test, TextIsWrittenAtTheAddressedPosition) {
  Receive(At(5, 10) + "hello" + At(6, 1) + "x");
  EXPECT_EQ(Row(5), std::string(9, ' ') + "hello");
  EXPECT_EQ(Row(6), "x");
}

// "end" fills columns 5 to 7 and leaves the cursor in column 8; the line feed scrolls the text to
// row 23 and "more" starts in that same column 8.
TEST_F(Ibm3101Test, LineFeedOnTheBottomRowScrollsAndKeepsTheColumn) {
  Receive(At(1, 1) + "top" + At(24, 5) + "end\n");
  EXPECT_EQ(Row(23), "    end");
  EXPECT_EQ(Row(1), "");
  ExpectCursor(24, 8, "after the scroll");
  Receive("more");
  EXPECT_EQ(Row(24), std::string(7, ' ') + "more");
}

// "a" and "b" take columns 79 and 80 of row 24; the wrap scrolls them up to row 23, and "c" lands
// in column 1.
TEST_F(Ibm3101Test, TextPastTheCornerScrollsRowsOneTo24) {
  Receive(At(1, 1) + "top" + At(24, 79) + "abc");
  EXPECT_EQ(Row(23).substr(78), "ab");
  EXPECT_EQ(Row(24), "c");
  EXPECT_EQ(Row(1), "");
  ExpectCursor(24, 2, "after the wrap");
  EXPECT_TRUE(ScreenHas("Fn-E=Cont. Print"));  // row 25 stays
}

TEST_F(Ibm3101Test, EraseToTheEndOfTheScreenArea) {
  const std::string full(80, '#');
  // Writes straight to the screen, not through the line, so the emulated cursor does not move.
  auto fill = [&] { sim.screen().fillRect(1, 1, 24, 80, {'#', 0x07}); };
  fill();
  Receive(At(24, 1) + "\x1bJ");
  EXPECT_EQ(RowRaw(24), std::string(79, ' ') + "#");  // columns 1-79 of row 24 only
  EXPECT_EQ(Row(23), full);
  ExpectCursor(24, 1, "ESC J on row 24");

  fill();
  Receive(At(10, 21) + "\x1bJ");
  EXPECT_EQ(Row(9), full);
  EXPECT_EQ(Row(10), full.substr(0, 20));
  // Stops at row 23 because the last cell of row 24 survives the erase.
  for (int r = 11; r <= 23; ++r) EXPECT_EQ(Row(r), "") << r;
  EXPECT_EQ(RowRaw(24), std::string(79, ' ') + "#");
  EXPECT_TRUE(ScreenHas("Fn-E=Cont. Print"));  // row 25 is not the emulation's
  ExpectCursor(10, 21, "ESC J on row 10");
}

TEST_F(Ibm3101Test, FormFeedClearsTheTerminalAreaAndKeepsTheStatusLine) {
  Receive(At(3, 3) + "text\x0C");
  EXPECT_EQ(Row(3), "");
  EXPECT_TRUE(ScreenHas("Fn-E=Cont. Print"));
  ExpectCursor(1, 1, "form feed");
}

TEST_F(Ibm3101Test, SequencesSpanChunksAndTheToggle) {
  Receive("\x1bY");
  Receive("$");
  Receive(")");
  ExpectCursor(5, 10, "split over three chunks");
  // The sequence is left waiting for its row byte while the emulation goes off and on; '%' (37)
  // and '*' (42) then complete it as row 6, column 11.
  Receive("\x1bY");
  Press("Alt-I");
  Press("Alt-I");
  Receive("%*");
  EXPECT_EQ(st().Ibm3101.Row, 6);
  EXPECT_EQ(st().Ibm3101.Col, 11);
}

TEST_F(Ibm3101Test, ReceivedTextIsCapturedWithItsLineFeedsButNotPrinted) {
  Press("Ctrl-PgUp");
  ASSERT_TRUE(st().PrintoutOn);
  OpenCaptureFile(program(), "CAP.TXT");
  st().CaptureActive = true;
  Receive("one\r\ntwo\r\n");
  // The buffered text has to reach the file before the channel is closed and the file read back.
  WriteCaptureBuffers(program());
  sim.platform().channels.close(kCaptureChannel);
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "one\r\ntwo\r\n\x1A");
  EXPECT_EQ(sim.printer(1).printed, "");
  EXPECT_EQ(st().PrintLineBuffer, "");
}

// The emulation keeps its own cursor: the cursor a command saves is not it. After the command
// the emulated cursor follows the screen, so text and moves go on together where it left them.
TEST_F(Ibm3101Test, AfterACommandTheEmulatedCursorFollowsTheScreen) {
  Receive(At(10, 5) + "abc");
  Press("Alt-E");  // a blank line and "===ECHO ON===" below the text
  const int row = sim.screen().row();
  ASSERT_EQ(Row(row - 1), "===ECHO ON===");
  // "de" goes at the start of the row below the message, the carriage return goes back to column 1
  // and "f" replaces the "d". A cursor still at row 10, column 8 would have put "de" after "abc".
  Receive("de\rf");
  EXPECT_EQ(Row(row), "f" + std::string("e"));
  ExpectCursor(row, 2, "a carriage return after the command's text");
  EXPECT_EQ(Row(10), "    abc");
}

// In split-screen mode typing moves the console's cursor to row 25; the emulated cursor stays in
// the receive area.
TEST_F(Ibm3101Test, TheTypingLineLeavesTheEmulatedCursorInTheReceiveArea) {
  Press("Ctrl-Home");
  Receive(At(5, 10) + "x");
  Type("hi");
  // "x" left the emulated cursor at column 11, so "y" goes there; ESC B moves down from column 12,
  // and "z" leaves it at row 6, column 13.
  Receive("y" + std::string("\x1b" "B") + "z");
  EXPECT_EQ(Row(5), std::string(9, ' ') + "xy");
  EXPECT_EQ(Row(6), std::string(11, ' ') + "z");
  EXPECT_EQ(st().Ibm3101.Row, 6);
  EXPECT_EQ(st().Ibm3101.Col, 13);
}

}  // namespace
}  // namespace zarnok::testing
