// The terminal loop: what is typed goes down the line, what is received is filtered and shown.
#include <algorithm>

#include "core/base/capture_channel.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class TerminalLoopTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }
};

TEST_F(TerminalLoopTest, ReceivedLinesStartAtTheCarriageReturnAndLineFeedsAreNotShown) {
  Receive("A\r\nB");
  EXPECT_EQ(Row(2), "A");
  EXPECT_EQ(Row(3), "B");
  EXPECT_EQ(sim.screen().col(), 2);
}

TEST_F(TerminalLoopTest, DelShowsNothingAndBackspaceErases) {
  Receive("ab\x7F" "c\bd");
  EXPECT_EQ(Row(2), "abd");
}

TEST_F(TerminalLoopTest, TypedKeysGoDownTheLineUnchangedAndAreNotShownWithEchoOff) {
  Type("hi\r");
  EXPECT_EQ(Written(), "hi\r");
  EXPECT_EQ(Row(2), "");
}

TEST_F(TerminalLoopTest, EchoShowsTypedKeys) {
  st().EchoOn = true;
  Type("ok\rx");
  EXPECT_EQ(Written(), "ok\rx");
  EXPECT_EQ(Row(2), "ok");
  EXPECT_EQ(Row(3), "x");
}

TEST_F(TerminalLoopTest, TypedBackspaceIsSentAndErasesTheEcho) {
  st().EchoOn = true;
  Type("ab\b");
  EXPECT_EQ(Written(), "ab\b");
  EXPECT_EQ(Row(2), "a");
}

TEST_F(TerminalLoopTest, StripPairsApplyInOrderAndCaptureKeepsLineFeeds) {
  st().StripPairCount = 2;
  st().StripChar[1] = 35;  // '#' removed
  st().ReplaceText[1] = "";
  st().StripChar[2] = 'x';
  st().ReplaceText[2] = "y";
  OpenCaptureFile(program(), "CAP.TXT");
  st().CaptureActive = true;
  Receive("#a#x#\r\nb");
  EXPECT_EQ(Row(2), "ay");
  EXPECT_EQ(Row(3), "b");
  WriteCaptureBuffers(program());
  sim.platform().channels.close(kCaptureChannel);
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "ay\r\nb\x1A");
}

TEST_F(TerminalLoopTest, MarginAlarmBeepsFromTheMarginForTenCharacters) {
  st().MarginWidth = 70;
  Type(std::string(69, 'a'));
  const int before = sim.beeps();
  Type(std::string(10, 'a'));  // characters 70-79
  EXPECT_EQ(sim.beeps() - before, 10);
  Type("a");  // the 80th
  EXPECT_EQ(sim.beeps() - before, 10);
  Type("\r" + std::string(69, 'a'));  // the carriage return starts the count again
  EXPECT_EQ(sim.beeps() - before, 10);
  Type("a");
  EXPECT_EQ(sim.beeps() - before, 11);
}

TEST_F(TerminalLoopTest, NoMarginCountWithMarginZero) {
  Type(std::string(120, 'a'));
  EXPECT_EQ(sim.beeps(), 0);
  EXPECT_EQ(st().TypedColumn, 0);
}

TEST_F(TerminalLoopTest, ExactlyOneXoffWhenTheBufferFillsAndXonAfterTheDrain) {
  sim.com1().send(std::string(4000, 'z'));  // leaves 96 bytes free
  Run();
  const std::string w = Written();
  EXPECT_EQ(std::count(w.begin(), w.end(), kXoff), 1);
  EXPECT_EQ(std::count(w.begin(), w.end(), kXon), 1);
  EXPECT_LT(w.find(kXoff), w.find(kXon));
  EXPECT_FALSE(st().XoffSent);
}

TEST_F(TerminalLoopTest, NoXoffWhileTheBufferHasRoom) {
  Receive(std::string(3968, 'z'));  // exactly 128 free
  EXPECT_EQ(Written(), "");
}

TEST_F(TerminalLoopTest, ReceivedTextNeverWaitsForAKey) {
  sim.com1().send("late", Seconds(30));
  Run();
  EXPECT_EQ(Row(2), "late");
}

// The printer line buffer, with continuous printout on.
class PrinterFeedTest : public TerminalLoopTest {
 protected:
  void SetUp() override {
    TerminalLoopTest::SetUp();
    Press("Ctrl-PgUp");
    ASSERT_TRUE(st().PrintoutOn);
    sim.platform().channels.setPrinterWidth("LPT1:", 255);  // no wrapping by the printer
  }
  std::string Printed() { return sim.printer(1).printed; }
};

TEST_F(PrinterFeedTest, ALineWithACarriageReturnIsPrintedAtOnce) {
  Receive("one\r\ntwo");
  EXPECT_EQ(Printed(), "one\r");
  EXPECT_EQ(st().PrintLineBuffer, "two");
}

TEST_F(PrinterFeedTest, AnUnfinishedLineWaitsUntilItPasses220Characters) {
  Receive(std::string(200, 'a'));
  EXPECT_EQ(Printed(), "");
  Receive(std::string(20, 'b'));
  EXPECT_EQ(Printed(), "");  // 220 is not more than 220
  Receive("c");
  EXPECT_EQ(Printed(), std::string(200, 'a') + std::string(20, 'b') + "c");
  EXPECT_EQ(st().PrintLineBuffer, "");
}

TEST_F(PrinterFeedTest, OverflowTurnsPrintoutOffWithTheAlert) {
  Receive(std::string(200, 'a'));
  Receive(std::string(100, 'b'));
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_FALSE(sim.printer(1).open);
  EXPECT_TRUE(ScreenHas("<<OVERFLOW--PRINTOUT OFF>>")) << Screen();
  // The chunk was shown before printout went off.
  EXPECT_TRUE(ScreenHas(std::string(100, 'b') + "<<OVERFLOW"));
}

// A fast line hands over chunks of 255 that hold several lines and the start of the next: each
// line is printed as it ends, so the printer line never overflows.
TEST_F(PrinterFeedTest, AFloodOfLinesIsPrintedWhole) {
  std::string flood;
  for (int i = 0; i < 60; ++i) flood += "line " + std::to_string(i) + ": " + std::string(70, 'x') + "\r\n";
  Receive(flood);
  EXPECT_TRUE(st().PrintoutOn) << Screen();
  std::string expected = flood;
  expected.erase(std::remove(expected.begin(), expected.end(), '\n'), expected.end());
  EXPECT_EQ(Printed(), expected);
  EXPECT_EQ(st().PrintLineBuffer, "");
}

TEST_F(PrinterFeedTest, ALongUnfinishedLineBeforeALineEndStillOverflows) {
  Receive(std::string(200, 'a'));
  Receive(std::string(100, 'b') + "\r");
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_TRUE(ScreenHas("<<OVERFLOW--PRINTOUT OFF>>")) << Screen();
}

TEST_F(PrinterFeedTest, EchoedKeysArePrintedWithTheirBackspaces) {
  st().EchoOn = true;
  Type("ab\bc\r");
  EXPECT_EQ(Printed(), "ac\r");
}

TEST_F(PrinterFeedTest, EscapeSequencesAndDelReachThePrinterButNotTheScreen) {
  Receive("x\x1b[0m\x7Fy\r\n");
  EXPECT_EQ(Printed(), "x\x1b[0m\x7Fy\r");
  EXPECT_EQ(Row(4), "xy");
}

}  // namespace
}  // namespace zarnok::testing
