// Split screen: typing collected on row 25 and sent by lines, received text above it.
#include <algorithm>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class SplitScreenTest : public ProgramTest {
 protected:
  void SetUp() override {
    BootToCleanScreen();
    Press("Ctrl-Home");
    sim.com1().clearWritten();
  }
  // The program's writes to the line since MarkWrites(), one entry per write.
  std::vector<std::string> Writes() {
    std::vector<std::string> out;
    const auto& events = sim.com1().events();
    for (size_t i = writes_from_; i < events.size(); ++i)
      if (events[i].kind == SimLineEvent::Kind::Write) out.push_back(events[i].data);
    return out;
  }
  void MarkWrites() { writes_from_ = sim.com1().events().size(); }
  size_t writes_from_ = 0;
};

TEST_F(SplitScreenTest, SwitchingOnAnnouncesItAndPutsTheCursorOnRow25) {
  EXPECT_TRUE(st().SplitScreenOn);
  EXPECT_EQ(Row(3), "===Split Screen Operation On");
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 1);
  EXPECT_TRUE(sim.screen().cursorVisible());
  EXPECT_EQ(st().SavedRow, 4);  // the receive area goes on below the announcement
}

TEST_F(SplitScreenTest, ALineIsSentWholeWithOneCarriageReturnInOneWrite) {
  MarkWrites();
  Type("hello there");
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(Row(25), "hello there");
  EXPECT_EQ(st().SplitCol, 12);
  Press("Enter");
  EXPECT_EQ(Writes(), std::vector<std::string>{"hello there\r"});
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(st().SplitLine, "");
  Type("x");  // the next line starts in column 1 again
  EXPECT_EQ(RowRaw(25).substr(0, 2), "x ");
}

TEST_F(SplitScreenTest, EscDiscardsTheLineAndSendsNothing) {
  Type("oops");
  Press("Esc");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(st().SplitCol, 1);
  Press("Enter");
  EXPECT_EQ(Written(), "\r");
}

TEST_F(SplitScreenTest, BackspaceErasesOneCharacterAndDoesNothingInColumn1) {
  Press("Backspace");
  EXPECT_EQ(st().SplitCol, 1);
  EXPECT_EQ(Written(), "");
  st().EchoOn = true;  // the echo adds nothing to the typing line
  Type("abc\b");
  EXPECT_EQ(Row(25), "ab");
  EXPECT_EQ(sim.screen().col(), 3);
  Press("Enter");
  EXPECT_EQ(Written(), "ab\r");
}

TEST_F(SplitScreenTest, ALongLineWrapsOnRow25ButIsSentWhole) {
  const std::string line = std::string(79, 'a') + "bcd";
  Type(line);
  EXPECT_EQ(RowRaw(25).substr(0, 4), "bcda");  // typing went on from column 1
  EXPECT_EQ(RowRaw(25)[79], ' ');              // column 80 is never typed on
  EXPECT_EQ(st().SplitCol, 4);
  Press("Enter");
  EXPECT_EQ(Written(), line + "\r");
}

TEST_F(SplitScreenTest, AFunctionKeyAddsItsWholeTextAndReceivedTextStaysAbove) {
  st().FnKeyTexts[1] = "ATDT555\r";
  Type("x");
  Press("F1");
  EXPECT_EQ(st().SplitLine, "xATDT555\r");
  EXPECT_EQ(st().SplitCol, 10);
  EXPECT_EQ(Row(25), "xATDT555\x0D");  // the carriage return is shown, not acted on
  EXPECT_EQ(Row(3), "===Split Screen Operation On");  // nothing scrolled
  Receive("line one\r\nline two");
  EXPECT_EQ(Row(4), "line one");
  EXPECT_EQ(Row(5), "line two");
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 10);
  Receive(" and more");
  EXPECT_EQ(Row(5), "line two and more");
  Press("Enter");
  EXPECT_EQ(Written(), "xATDT555\r\r");
}

TEST_F(SplitScreenTest, ACommandWritesInTheReceiveAreaAndTypingGoesOn) {
  Type("half");
  Press("Alt-E");
  EXPECT_EQ(Row(5), "===ECHO ON===");
  EXPECT_EQ(Row(25), "half");
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 5);
  Receive("after");
  EXPECT_EQ(Row(6), "after");
}

TEST_F(SplitScreenTest, SwitchingOffDropsTheTypedLineAndBlanksRow25) {
  Receive("text");
  Type("unsent");
  Press("Ctrl-Home");
  EXPECT_FALSE(st().SplitScreenOn);
  EXPECT_EQ(st().SplitLine, "");
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(sim.beeps(), 2);
  EXPECT_TRUE(sim.screen().cursorVisible());
  // The announcement comes two line ends after the received text (the row 25 line end then
  // scrolls the terminal area by one).
  EXPECT_EQ(Row(3), "text");
  EXPECT_EQ(Row(5), "===Split Screen Operation Off");
  Type("z");
  EXPECT_EQ(Written(), "z");
}

}  // namespace
}  // namespace zarnok::testing
