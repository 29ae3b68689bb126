// The directory screen (Alt-D): the page, the dial prompt and its answers, dialing an entry
// with its own line settings, dialing a typed number, and the capture channel around it.
#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

using DirectoryScreenTest = DialingTest;

std::string BlankLineOf(int n) {
  return (n < 10 ? " " : "") + std::to_string(n) + "-" + std::string(24, '-') + "  " + "- --- --- ----" + "   " +
         " 300" + "-N-8-1" + "    N" + "    N" + "   " + " N " + "  " + "  N";
}

TEST_F(DirectoryScreenTest, PageOneOfAFreshDirectoryRowByRow) {
  OpenDirectoryScreen();
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(RowRaw(1).substr(0, 57), "===DIALING DIRECTORY  1 ===   Modem dialing command = \x0E" "D ");
  EXPECT_EQ(Row(2), std::string(27, ' ') + "Long distance service +# =");
  EXPECT_EQ(Row(3), std::string(49, ' ') + "-# =");
  EXPECT_EQ(RowRaw(4), "   Name" + std::string(29, ' ') + "Phone #   Comm Param  Echo Mesg Strip Pace  ");
  EXPECT_EQ(sim.screen().attrAt(4, 1), 0x70);  // reverse colours
  EXPECT_EQ(sim.screen().attrAt(4, 80), 0x07);
  for (int n = 1; n <= 15; ++n) EXPECT_EQ(Row(4 + n), BlankLineOf(n)) << "row " << 4 + n;
  EXPECT_EQ(sim.screen().attrAt(5, 1), 0x07);
  EXPECT_EQ(Row(20), "");
  EXPECT_EQ(Row(21), "Dial entry #:             | or...     Enter: R to revise or add to directory");
  EXPECT_EQ(Row(22), std::string(45, ' ') + "M for manual dialing");
  EXPECT_EQ(Row(23), std::string(41, ' ') + "F / B to page through directory");
  EXPECT_EQ(Row(24), std::string(45, ' ') + "X to exit to terminal");
  EXPECT_EQ(Row(25), std::string(26, ' ') + "| For long distance service, precede entry # with +/-");
  EXPECT_EQ(sim.screen().row(), 21);
  EXPECT_EQ(sim.screen().col(), 14);
  EXPECT_TRUE(sim.screen().cursorVisible());
}

TEST_F(DirectoryScreenTest, EntryLinesShowTheStoredFields) {
  WriteDirectory({{16, MakeEntry({"BOARD", "1-800-555-0199-77", "1200", 'E', '7', '1', 'Y', 'N', 2, "", "12"})}},
                 "ATDT", "10288", "9,");
  OpenDirectoryScreen();
  Answer("F");
  EXPECT_EQ(Row(1), "===DIALING DIRECTORY  2 ===   Modem dialing command = ATDT");
  EXPECT_EQ(Row(2), std::string(27, ' ') + "Long distance service +# = 10288");
  EXPECT_EQ(Row(3), std::string(49, ' ') + "-# = 9,");
  EXPECT_EQ(Row(5), "16-BOARD" + std::string(19, ' ') + "  " + "00-555-0199-77" + "   " + "1200" + "-E-7-1" +
                        "    Y" + "    N" + "   " + " 2 " + "  " + "p=12");
}

TEST_F(DirectoryScreenTest, PagesTurnRoundAndThePageIsKeptBetweenVisits) {
  OpenDirectoryScreen();
  struct Step {
    const char* answer;
    int page;
    int first_entry;
  };
  for (const Step& s : {Step{"B", 4, 46}, Step{"F", 1, 1}, Step{"F", 2, 16}, Step{"f", 3, 31}, Step{"F", 4, 46}}) {
    Answer(s.answer);
    EXPECT_EQ(st().DirectoryPage, s.page) << s.answer;
    EXPECT_EQ(RowRaw(1).substr(0, 27), "===DIALING DIRECTORY  " + std::to_string(s.page) + " ===");
    EXPECT_EQ(Row(5).substr(0, 3), (s.first_entry < 10 ? " " : "") + std::to_string(s.first_entry) + "-");
  }
  Answer("X");
  OpenDirectoryScreen();
  EXPECT_EQ(RowRaw(1).substr(0, 27), "===DIALING DIRECTORY  4 ===");
}

TEST_F(DirectoryScreenTest, AnswersThatAreNoChoiceBeepAndAskAgain) {
  OpenDirectoryScreen();
  for (const char* answer : {"+", "0", "61", "Q", "AB", "-0", ""}) {
    const int beeps = sim.beeps();
    Answer(answer);
    EXPECT_EQ(sim.beeps(), beeps + 1) << answer;
    EXPECT_EQ(sim.screen().row(), 21) << answer;
    EXPECT_EQ(sim.screen().col(), 14) << answer;
  }
  EXPECT_EQ(Written(), "");
  Type("1234");  // at most three characters: the fourth beeps
  EXPECT_EQ(st().InputLine, "123");
}

TEST_F(DirectoryScreenTest, DialingThroughALongDistanceServiceSendsTheDialString) {
  WriteDirectory({{3, MakeEntry({"THE BOARD", "5551234"})}}, "\x0E" "D ", "9,");
  OpenDirectoryScreen();
  sim.com1().clearWritten();
  const size_t events_before = sim.com1().events().size();
  Answer("+3");
  // 300,N,8,1: the modem's format command on the old settings, then the port reopened, then
  // the dial command, the long-distance number, the phone and a carriage return.
  EXPECT_EQ(Written(), "\x0E" "F 4\r" "\x0E" "D 9,5551234\r");
  const auto& ev = sim.com1().events();
  ASSERT_EQ(ev.size(), events_before + 4);
  EXPECT_EQ(ev[events_before].kind, SimLineEvent::Kind::Write);
  EXPECT_EQ(ev[events_before + 1].kind, SimLineEvent::Kind::Close);
  EXPECT_EQ(ev[events_before + 2].kind, SimLineEvent::Kind::Open);
  EXPECT_EQ(ev[events_before + 3].data, "\x0E" "D 9,5551234\r");
  EXPECT_EQ(st().LastNumber, "9,5551234");
  EXPECT_EQ(st().LastDialedName, "THE BOARD" + std::string(15, ' '));
  EXPECT_EQ(st().ConnectTime, "12:00:00");
  EXPECT_EQ(Row(1), "===DIALING THE BOARD");
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  Receive("CONNECT 300\r\n");  // the terminal loop shows what the modem answers
  EXPECT_EQ(Row(2), "CONNECT 300");
}

TEST_F(DirectoryScreenTest, LongDistanceChoicesPutTheirNumbersInFront) {
  WriteDirectory({{5, MakeEntry({"FIVE", "5550005"})}, {10, MakeEntry({"TEN", "5550010"})}}, "ATDT", "P+", "M-");
  struct Case {
    const char* answer;
    std::string number;
  };
  for (const Case& c : {Case{"+-5", "M-P+5550005"}, Case{"-5", "M-5550005"}, Case{"5", "5550005"},
                        Case{"9.6", "5550010"}, Case{"-+5", "M-5550005"}}) {
    OpenDirectoryScreen();
    sim.com1().clearWritten();
    Answer(c.answer);
    EXPECT_EQ(st().LastNumber, c.number) << c.answer;
    EXPECT_EQ(Writes().back(), "ATDT" + c.number + "\r") << c.answer;
  }
}

TEST_F(DirectoryScreenTest, TheEntrysLineSettingsAreInForceAfterTheDial) {
  WriteDirectory({{1, MakeEntry({"FAST", "1", "1200", 'E', '7', '1', 'Y', 'Y', 2, "013/000/010/013/", "5"})},
                  {2, MakeEntry({"SLOW", "2", "300", 'E', '7', '1'})}});
  OpenDirectoryScreen();
  sim.com1().clearWritten();
  Answer("1");
  EXPECT_EQ(st().ComOpenString, "COM1:1200,E,7,1,CS,DS");
  EXPECT_EQ(Opens().back(), "COM1:1200,E,7,1");
  EXPECT_EQ(Written(), "\x0E" "D 1\r");  // four-digit speed: no format command
  EXPECT_TRUE(st().EchoOn);
  EXPECT_TRUE(st().MessagesOn);
  EXPECT_EQ(st().StripPairCount, 2);
  EXPECT_EQ(st().DefaultPacingOption, "=P5");
  // Carriage returns deleted, line feeds turned into carriage returns.
  sim.screen().locate(5, 1);
  Receive("one\r\ntwo\r\n");
  EXPECT_EQ(Row(5), "one");
  EXPECT_EQ(Row(6), "two");

  OpenDirectoryScreen();
  sim.com1().clearWritten();
  Answer("2");
  EXPECT_EQ(Written(), "\x0E" "F 3\r" "\x0E" "D 2\r");  // 300 with 7 data bits
  EXPECT_EQ(Opens().back(), "COM1:300,E,7,1");
  EXPECT_FALSE(st().EchoOn);
  EXPECT_EQ(st().StripPairCount, 0);
  EXPECT_EQ(st().DefaultPacingOption, "");
}

TEST_F(DirectoryScreenTest, LeavingWithXGoesBackToTheTerminal) {
  OpenDirectoryScreen();
  Answer("x");
  EXPECT_EQ(Row(1), "===Proceed ...");
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_EQ(Written(), "");
  Type("a");
  EXPECT_EQ(Written(), "a");
}

TEST_F(DirectoryScreenTest, ManualDialingWithTheDefaultLineSettings) {
  WriteDirectory({{1, MakeEntry({"ECHO", "1", "1200", 'N', '8', '1', 'Y'})}}, "ATDT", "PLUS", "MINUS");
  struct Case {
    const char* typed;
    std::string number;
  };
  for (const Case& c : {Case{"-555 1212", "MINUS555 1212"}, Case{"+5551212", "PLUS5551212"}, Case{"5551212", "5551212"}}) {
    OpenDirectoryScreen();
    Answer("1");  // an entry's settings first, to see the defaults come back
    OpenDirectoryScreen();
    sim.com1().clearWritten();
    Answer("m");
    EXPECT_EQ(Row(1), "===DIAL PHONE #:");
    Answer(c.typed);
    EXPECT_EQ(Written(), "ATDT" + c.number + "\r") << c.typed;
    EXPECT_EQ(st().LastDialedName, "");
    EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
    EXPECT_EQ(Opens().back(), "COM1:300,N,8,1");
    EXPECT_FALSE(st().EchoOn);
    EXPECT_EQ(sim.screen().row(), 2);
  }
  OpenDirectoryScreen();
  Answer("M");
  sim.com1().clearWritten();
  Answer("");
  EXPECT_EQ(Row(1), "===DIAL PHONE #:(cancelled)");
  EXPECT_EQ(Row(2), "===Proceed ...");
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(st().LastNumber, "5551212");
}

TEST_F(DirectoryScreenTest, TheCaptureKeepsItsTextAndItsFileAroundTheDirectory) {
  StartCapture("LOG.TXT");
  Receive("before\r\n");
  OpenDirectoryScreen();
  EXPECT_EQ(ReadDiskFile("LOG.TXT"), "before\r\n\x1A");  // written before the channel was lent
  EXPECT_TRUE(st().XoffSent);  // the remote is held while the screen is shown
  sim.com1().send("during ");
  Answer("X");
  EXPECT_EQ(sim.platform().channels.name(kCaptureChannel), "LOG.TXT");
  Receive("after\r\n");
  EXPECT_EQ(Captured(), "before\r\nduring after\r\n\x1A");
}

}  // namespace
}  // namespace zarnok::testing
