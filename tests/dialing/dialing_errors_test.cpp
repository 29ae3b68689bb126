// Entries that cannot be dialed: parameters the port refuses, strip codes that give no
// character. Both end at the entry editor's prompt with the directory file still open.
#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

class DialingErrorsTest : public DialingTest {
 protected:
  void SetUp() override {
    DialingTest::SetUp();
    WriteDirectory({{5, MakeEntry({"BAD PARITY", "5550005", "300", 'X', '8', '1'})},
                    {6, MakeEntry({"GOOD", "5550006", "1200", 'E', '7', '1'})},
                    {7, MakeEntry({"BAD STRIP", "5550007", "1200", 'N', '8', '1', 'Y', 'Y', 2, "010/013/-12/000/"})}});
  }
  void ExpectEditorPromptWith(const std::string& message) {
    EXPECT_EQ(Row(20), message) << Screen();
    EXPECT_EQ(Row(21).substr(0, 33), "Revise/add entry #:       | or...");
    EXPECT_EQ(sim.screen().row(), 21);
    EXPECT_EQ(sim.screen().col(), 20);
    EXPECT_TRUE(DirectoryFileOpen());
    EXPECT_FALSE(ScreenHas("NON-RECOVERABLE"));
  }
};

TEST_F(DialingErrorsTest, ParametersThePortRefusesEndAtTheEditorPrompt) {
  OpenDirectoryScreen();
  const int beeps = sim.beeps();
  Answer("+5");
  ExpectEditorPromptWith("*** Invalid parameters for entry #5");
  EXPECT_EQ(sim.beeps(), beeps + 1);
  EXPECT_FALSE(sim.com1().isOpen());
  EXPECT_EQ(Row(9).substr(0, 13), " 5-BAD PARITY");  // the page is still shown
  // Leaving the directory brings the port back with the settings it had before.
  Answer("X");
  Answer("X");
  EXPECT_EQ(Row(1), "===Proceed ...");
  EXPECT_EQ(Opens().back(), "COM1:300,N,8,1");
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(st().Parity, "N");
  sim.com1().clearWritten();
  Type("at\r");
  EXPECT_EQ(Written(), "at\r");
}

TEST_F(DialingErrorsTest, ARunningCaptureGetsItsFileBackAfterARefusedEntry) {
  StartCapture("LOG.TXT");
  OpenDirectoryScreen();
  Answer("5");
  Answer("X");
  Answer("X");
  EXPECT_EQ(sim.platform().channels.name(kCaptureChannel), "LOG.TXT");
  Receive("still captured\r\n");
  EXPECT_EQ(Captured(), "still captured\r\n\x1A");
}

TEST_F(DialingErrorsTest, AnotherEntryDialsAfterARefusedOne) {
  OpenDirectoryScreen();
  Answer("5");
  Answer("X");  // the editor's prompt back to the page
  sim.com1().clearWritten();
  Answer("6");
  EXPECT_EQ(Written(), "\x0E" "D 5550006\r");  // no format command to a port that is closed
  EXPECT_EQ(Opens().back(), "COM1:1200,E,7,1");
  EXPECT_EQ(Row(1), "===DIALING GOOD");
  EXPECT_FALSE(DirectoryFileOpen());
}

TEST_F(DialingErrorsTest, ManualDialingAfterARefusedEntry) {
  OpenDirectoryScreen();
  Answer("5");
  Answer("X");
  Answer("M");
  sim.com1().clearWritten();
  Answer("5551212");
  EXPECT_EQ(Written(), "\x0E" "D 5551212\r");
  EXPECT_EQ(Opens().back(), "COM1:300,N,8,1");
}

TEST_F(DialingErrorsTest, StripCodesThatGiveNoCharacterEndAtTheEditorPrompt) {
  OpenDirectoryScreen();
  Answer("7");
  ExpectEditorPromptWith("*** Invalid stripping for entry #7");
  // The entry's speed, echo and messages are in force, and its pairs are partly taken.
  EXPECT_EQ(Opens().back(), "COM1:1200,N,8,1");
  EXPECT_TRUE(st().EchoOn);
  EXPECT_TRUE(st().MessagesOn);
  EXPECT_EQ(st().StripPairCount, 2);
  EXPECT_EQ(st().StripChar[1], 10);
  EXPECT_EQ(st().ReplaceText[1], "\r");
  // The entry can be mended on the spot and dialed.
  Answers({"7", "", "", "", "", "", "N", "", "Y"});
  EXPECT_EQ(FileEntry(7).StripCount, 0);
  sim.com1().clearWritten();
  Answer("7");
  EXPECT_EQ(Written(), "\x0E" "D 5550007\r");
  EXPECT_EQ(st().StripPairCount, 0);
}

TEST_F(DialingErrorsTest, ZippyDialOfARefusedEntryEndsAtTheEditorPrompt) {
  Press("Alt-Z");
  Type("5\r");
  ExpectEditorPromptWith("*** Invalid parameters for entry #5");
  Answer("5");  // page 1 is the page the editor works on
  EXPECT_EQ(Row(22), "Name:");
  Answers({"", "", "N", "", "N", "", "", "", "", "", "", "Y"});
  EXPECT_EQ(FileEntry(5).Parity, 'N');
  EXPECT_EQ(Row(21).substr(0, 13), "Dial entry #:");
  sim.com1().clearWritten();
  Answer("5");
  EXPECT_EQ(Written(), "\x0E" "D 5550005\r");
}

TEST_F(DialingErrorsTest, AnErrorThatLeavesTheDirectoryClosesItsFile) {
  OpenDirectoryScreen();
  sim.faults().failNext("serial.write", err::kDeviceTimeout);  // the dial string
  Answer("6");
  EXPECT_TRUE(ScreenHas("<<TIMEOUT>><<CHECK MODEM>>")) << Screen();
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  Type("x");
  EXPECT_EQ(Written().back(), 'x');
}

}  // namespace
}  // namespace zarnok::testing
