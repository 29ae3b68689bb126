// The error rules, driven by making platform operations fail.
#include "config/error_handler.h"

#include <filesystem>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class ErrorRulesTest : public ProgramTest {
 protected:
  FaultInjector& faults() { return sim.faults(); }
  // Starts the program and lets it run into the wait for a key.
  void StartToKeyWait() {
    Start();
    sim.runFor(Ticks(10));
  }
  const std::string kCustomDefaults = [] {
    std::string f = "\"INITIALIII\"\r\n";
    const char* labels[] = {"Baud rate", "Parity", "Data bits", "Stop bits"};
    const char* values[] = {"1200", "E", "7", "1"};
    for (int i = 0; i < 4; ++i) f += std::string("\"") + labels[i] + "\",\"" + values[i] + "\"\r\n";
    const char* rest[][2] = {{"Echo", "N"},          {"Messages", "N"},    {"Strip #1", "0"},
                             {"Replace #1", "0"},    {"Strip #2", "0"},    {"Replace #2", "0"},
                             {"Strip #3", "0"},      {"Replace #3", "0"},  {"Pacing p=", ""},
                             {"Logged drive", "B:"}, {"Margin width", "0"}, {"Screendump file", "A:SCRNDUMP.QXD"},
                             {"Redial delay", "20"}, {"Connect prompt", "CONNECT"}, {"Line 25 help", "Y"},
                             {"Foreground", "7"},    {"Background", "0"},  {"High inten.", "15"},
                             {"Print port", "LPT1:"}, {"Print init.", ""}, {"Print width", "80"},
                             {"Comm. port", "COM1:"}, {"Comm. init.", ",CS,DS"}, {"Modem init.", ""},
                             {"C/R subst.", "]"}};
    for (auto& r : rest) f += std::string("\"") + r[0] + "\",\"" + r[1] + "\"\r\n";
    return f + "\"INITIALIII\"\r\n\x1A";
  }();
};

// Rule 1: the defaults file cannot be opened: rebuilt without a word.
TEST_F(ErrorRulesTest, DefaultsFileThatCannotBeOpenedIsRebuiltSilently) {
  WriteDiskFile("qorvid.def", kCustomDefaults);
  faults().failNext("file.open", err::kDiskMediaError, "qorvid.def");
  StartToKeyWait();
  EXPECT_FALSE(ScreenHas("Re-initializing")) << Screen();
  EXPECT_EQ(sim.beeps(), 0);
  Press("Enter");
  EXPECT_EQ(st().BaudRate, "300");
  EXPECT_NE(ReadDiskFile("qorvid.def"), kCustomDefaults);
}

// Rule 2: reading the pairs fails: re-initialised with the message.
TEST_F(ErrorRulesTest, FailureWhileReadingThePairsReinitialises) {
  WriteDiskFile("qorvid.def", kCustomDefaults);
  faults().failNext("file.read", err::kDiskMediaError, "", 1, /*past the end test and the marker*/ 2);
  StartToKeyWait();
  EXPECT_TRUE(ScreenHas("*** Re-initializing Default File ***")) << Screen();
  EXPECT_EQ(sim.beeps(), 1);
  Press("Enter");
  EXPECT_EQ(st().BaudRate, "300");
}

// Rule 3: the printer width cannot be set: skipped, start-up goes on.
TEST_F(ErrorRulesTest, PrinterWidthFailureIsSkipped) {
  faults().failNext("printer.width", err::kBadFileName);
  Boot();
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_FALSE(ScreenHas("NON-RECOVERABLE"));
  EXPECT_EQ(st().LineControlPort, 0x3FB);  // the steps after the printer were carried out
}

// Rule 4: the port rejects the open string at start-up: the defaults are rebuilt.
TEST_F(ErrorRulesTest, PortRejectingTheOpenStringRebuildsTheDefaults) {
  WriteDiskFile("qorvid.def", kCustomDefaults);
  faults().failNext("serial.open", err::kBadFileName);
  sim.press("Enter");
  Start();
  sim.runFor(Ticks(10));
  EXPECT_TRUE(ScreenHas("*** Re-initializing Default File ***")) << Screen();
  EXPECT_EQ(Row(25), "Hit any key to continue ...");  // start-up goes on at the wait
  Press("Enter");
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(sim.com1().openedWith().speed, 300);
}

// Rules 4 and 19: no serial port at all ends the program and leaves the defaults alone.
TEST_F(ErrorRulesTest, NoSerialPortEndsTheProgram) {
  WriteDiskFile("qorvid.def", kCustomDefaults);
  sim.com1().setPresent(false);
  sim.press("Enter");
  Start();
  Run();
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(sim.exitCode(), 1);
  EXPECT_TRUE(ScreenHas("*** This program requires that you have a serial port.")) << Screen();
  EXPECT_TRUE(ScreenHas("(returning to DOS)"));
  EXPECT_EQ(ReadDiskFile("qorvid.def"), kCustomDefaults);
}

// Rule 19 elsewhere: the port has gone when it is reopened after a hang-up.
TEST_F(ErrorRulesTest, PortGoneAtHangUpEndsTheProgram) {
  BootToCleanScreen();
  faults().failNext("serial.open", err::kDeviceUnavailable);
  Press("Alt-H");
  EXPECT_TRUE(sim.ended());
  EXPECT_TRUE(ScreenHas("*** This program requires that you have a serial port."));
}

// Rule 5: the printer is out of paper.
TEST_F(ErrorRulesTest, OutOfPaperWhilePrintingTurnsPrintoutOffAndLeavesTheChannelOpen) {
  BootToCleanScreen();
  Press("Ctrl-PgUp");
  faults().failNext("printer.write", err::kOutOfPaper);
  Receive("line\r\nmore");
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_TRUE(sim.printer(1).open);
  EXPECT_TRUE(ScreenHas("line")) << Screen();
  EXPECT_TRUE(ScreenHas("<<CHECK PRINTER>>"));
  Receive("!");  // the terminal goes on
  EXPECT_TRUE(ScreenHas("!"));
}

TEST_F(ErrorRulesTest, OutOfPaperAtSwitchOnGoesBackToTheTerminal) {
  BootToCleanScreen();
  st().PrintInit = "\x1b@";
  faults().failNext("printer.write", err::kOutOfPaper);
  Press("Ctrl-PgUp");
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_EQ(Row(3), "===PRINTOUT ON===");
  EXPECT_EQ(Row(4), "<<CHECK PRINTER>>") << Screen();
  Type("x");
  EXPECT_EQ(Written(), "x");
}

// Rule 9: a timeout shows two alerts side by side.
TEST_F(ErrorRulesTest, ModemTimeoutShowsTwoAlertsSideBySide) {
  BootToCleanScreen();
  faults().failNext("serial.write", err::kDeviceTimeout);
  Type("a");
  EXPECT_EQ(Row(2), "<<TIMEOUT>><<CHECK MODEM>>");
  Type("b");
  EXPECT_EQ(Written(), "b");
}

TEST_F(ErrorRulesTest, PrinterTimeoutTurnsPrintoutOffAndDropsOnlyThePrinting) {
  BootToCleanScreen();
  Press("Ctrl-PgUp");
  faults().failNext("printer.write", err::kDeviceTimeout);
  Receive("one\r\ntwo");
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_FALSE(sim.printer(1).open);
  EXPECT_TRUE(ScreenHas("<<TIMEOUT>><<PRINTOUT OFF>>")) << Screen();
  EXPECT_TRUE(ScreenHas("two"));
}

// Rule 10: a device I/O error on the line shows an empty alert.
TEST_F(ErrorRulesTest, SerialIoErrorShowsAnEmptyAlert) {
  BootToCleanScreen();
  faults().failNext("serial.read", err::kDeviceIoError);
  Receive("abc");
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();
  EXPECT_TRUE(ScreenHas("abc"));  // the bytes were still waiting and come next
}

// Rule 11: the receive buffer overflowed.
TEST_F(ErrorRulesTest, OverflowSendsXoffOnceAndTheLoopReleasesIt) {
  BootToCleanScreen();
  Press("Ctrl-PgUp");
  faults().failNext("serial.read", err::kCommBufferOverflow);
  Receive("data");
  EXPECT_TRUE(ScreenHas("<<OVERFLOW>><<PRINTOUT OFF>>")) << Screen();
  EXPECT_FALSE(st().PrintoutOn);
  const std::string w = Written();
  EXPECT_EQ(std::count(w.begin(), w.end(), kXoff), 1);
  EXPECT_EQ(w.back(), kXon);  // released once the buffer was drained
  EXPECT_TRUE(ScreenHas("data"));
}

// Rule 11 from a real overflow: a flood while a screen waits for a key fills the buffer; a line
// that overruns loses the rest and the terminal loop reports it; one that holds back loses nothing.
class FloodWhileAScreenWaitsTest : public ErrorRulesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FloodWhileAScreenWaitsTest, OverflowsOnlyALineThatOverruns) {
  const bool overruns = GetParam();
  BootToCleanScreen();
  sim.com1().setOverruns(overruns);
  Press("Alt-P");
  ASSERT_TRUE(ScreenHas("Choose: ")) << Screen();
  Receive(std::string(4999, kLf) + "Z");  // line feeds show nothing, so the alert stays in view
  Press("X");
  const std::string w = Written();
  EXPECT_EQ(ScreenHas("<<OVERFLOW>>"), overruns) << Screen();
  EXPECT_EQ(ScreenHas("Z"), !overruns);  // the last byte found no room on the line that overruns
  EXPECT_EQ(std::count(w.begin(), w.end(), kXoff), 1);  // from the rule, or for the full buffer
  EXPECT_EQ(w.back(), kXon);
  EXPECT_EQ(sim.com1().pendingBytes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Lines, FloodWhileAScreenWaitsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& line) {
                           return line.param ? "LineThatOverruns" : "LineThatHoldsBack";
                         });

// The overflow is reported when the loop looks at the line and nothing is left to read: the
// remote is released all the same.
TEST_F(ErrorRulesTest, OverflowWithNothingLeftToReadStillReleasesTheRemote) {
  BootToCleanScreen();
  faults().failNext("serial.waiting", err::kCommBufferOverflow);
  Type("a");
  EXPECT_TRUE(ScreenHas("<<OVERFLOW>>")) << Screen();
  EXPECT_EQ(Written(), std::string("a") + kXoff + kXon);
  EXPECT_FALSE(st().XoffSent);
}

// Rule 18: a disk that is not ready while a marker is read at start-up.
TEST_F(ErrorRulesTest, DiskNotReadyAtTheMarkerRetriesTheDefaultsFile) {
  WriteDiskFile("qorvid.def", kCustomDefaults);
  faults().failNext("file.read", err::kDiskNotReady);
  StartToKeyWait();
  EXPECT_TRUE(ScreenHas("*** Can't read/write file in the default drive.")) << Screen();
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume.."));
  sim.press("Enter");  // resume: the file is opened again and read
  sim.runFor(Ticks(10));
  EXPECT_TRUE(ScreenHas("Hit any key to continue ...")) << Screen();
  Press("Enter");
  EXPECT_EQ(st().BaudRate, "1200");
}

TEST_F(ErrorRulesTest, DiskNotReadyAtTheKeyFileRestartsFromTheKeyFile) {
  faults().failNext("file.open", err::kWriteProtected, "qorvid.key");
  sim.press("Enter");
  Start();
  Run();
  EXPECT_TRUE(ScreenHas("*** Can't read/write file in the default drive.")) << Screen();
  Press("x");
  // Cleared screen, no title box, the terminal at the top.
  EXPECT_EQ(Row(1), "===Proceed ...");
  EXPECT_FALSE(ScreenHas("ZARNOK 1.1C"));
  Type("k");
  EXPECT_NE(Written().find('k'), std::string::npos);
}

// A folder that cannot be written at the first start: the defaults file cannot be rebuilt and
// rule 18 waits, as often as the key file fails too; once the folder takes files again the
// start-up goes on from the key file into the terminal, with the built-in settings in force.
TEST_F(ErrorRulesTest, AFolderMadeWritableAfterRule18CarriesOnIntoTheTerminal) {
  faults().failAlways("file.open", err::kWriteProtected, "qorvid");
  Start();
  Run();
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume..")) << Screen();
  Press("Enter");  // still not writable: the key file fails the same way
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume..")) << Screen();
  faults().clear();
  Press("Enter");
  EXPECT_FALSE(sim.ended());
  EXPECT_EQ(Row(1), "===Proceed ...") << Screen();
  EXPECT_FALSE(ScreenHas("NON-RECOVERABLE"));
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  Type("k");
  EXPECT_NE(Written().find('k'), std::string::npos);
}

// Rule 18 in a folder that stays unwritable: the line under the prompt names the file and what
// the host said, and Alt-X there leaves the program, with the reason on standard error.
TEST_F(ErrorRulesTest, Rule18NamesTheFileAndTheReasonAndAltXLeaves) {
  std::filesystem::create_directory(DiskPath("qorvid.key"));
  sim.press("Enter");
  Start();
  Run();
  const std::string problem = DiskPath("qorvid.key").string() + ": not a regular file";
  int prompt_row = 0;
  for (int r = 1; r <= 24; ++r) {
    if (Row(r) == "Correct and hit any key to resume..") prompt_row = r;
  }
  ASSERT_NE(prompt_row, 0) << Screen();
  EXPECT_EQ(Row(prompt_row - 1), "*** Can't read/write file in the default drive.");
  const std::string below = Row(prompt_row + 1);
  EXPECT_EQ(below.rfind("*** ", 0), 0u) << below;
  EXPECT_NE(below.find("qorvid.key: not a regular file  (Alt-X leaves)"), std::string::npos) << below;
  EXPECT_LE(below.size(), 79u);

  Press("Enter");  // any other key tries again: the folder is still in the way
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume..")) << Screen();
  Press("Alt-X");
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(sim.exitCode(), 1);
  EXPECT_TRUE(ScreenHas("(returning to DOS)")) << Screen();
  ASSERT_FALSE(sim.exitNotes().empty());
  EXPECT_EQ(sim.exitNotes().back(), "zarnok: " + problem);
}

// Rule 21: anything else is non-recoverable; the terminal goes on.
TEST_F(ErrorRulesTest, UnknownErrorIsNonRecoverableAndTheTerminalGoesOn) {
  BootToCleanScreen();
  faults().failNext("serial.write", err::kIllegalFunctionCall);
  Type("a");
  EXPECT_EQ(RowRaw(25).find("\x10 Sorry, NON-RECOVERABLE ERROR  5 at line 2010 "), 0u) << Screen();
  Type("b");
  EXPECT_EQ(Written().back(), 'b');
}

// Every error reaches the log with its place; the reasons behind the serial-port message and
// the non-recoverable error are kept for standard error at the end.
TEST_F(ErrorRulesTest, ReasonsAreLoggedAndKeptForTheEnd) {
  BootToCleanScreen();
  sim.faults().failNext("serial.write", err::kIllegalFunctionCall, "", 1);
  Type("a");
  ASSERT_EQ(sim.errorsLogged().size(), 2u);  // the first: start-up found no defaults file
  EXPECT_EQ(sim.errorsLogged()[0].number(), err::kFileNotFound);
  EXPECT_EQ(sim.errorsLogged()[1].number(), err::kIllegalFunctionCall);
  EXPECT_EQ(sim.errorsLogged()[1].place(), 2010);
  ASSERT_EQ(sim.exitNotes().size(), 1u);
  EXPECT_EQ(sim.exitNotes()[0].rfind("zarnok: NON-RECOVERABLE ERROR 5 at line 2010 (Illegal function call)", 0), 0u)
      << sim.exitNotes()[0];

  sim.com1().setPresent(false);
  Press("Alt-H");
  EXPECT_TRUE(sim.ended());
  ASSERT_EQ(sim.exitNotes().size(), 2u);
  EXPECT_EQ(sim.exitNotes()[1], "zarnok: COM1: cannot be opened: no serial line");
  EXPECT_EQ(sim.errorsLogged().back().number(), err::kDeviceUnavailable);
}

TEST_F(ErrorRulesTest, InputPastEndAtAPlaceNoRuleNamesIsNonRecoverable) {
  BootToCleanScreen();
  faults().failNext("serial.read", err::kInputPastEnd);
  Receive("z");
  EXPECT_NE(RowRaw(25).find("NON-RECOVERABLE ERROR  62"), std::string::npos) << Screen();
}

TEST(DiskErrorTextTest, KnownNumbersAndTheRest) {
  struct Case {
    int number;
    const char* text;
  };
  for (const Case& c : {Case{52, "Not a valid file name."}, Case{64, "Not a valid file name."},
                        Case{67, "Not a valid file name."}, Case{53, "File not found."},
                        Case{70, "Disk is write protected."}, Case{71, "Check disk drive."},
                        Case{72, "Disk media error."}, Case{57, ""}}) {
    EXPECT_EQ(DiskErrorText(c.number), c.text) << c.number;
  }
}

}  // namespace
}  // namespace zarnok::testing
