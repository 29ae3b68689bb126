// The extended keys of the terminal, in the order the key table tests them.
#include "core/command_keys.h"

#include "core/base/capture_channel.h"
#include "platform/key_names.h"
#include "platform/keyboard.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class CommandKeysTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }
};

TEST_F(CommandKeysTest, CursorKeysSendTheirCodes) {
  struct Case {
    const char* key;
    bool ibm3101;
    std::string sent;
  };
  const Case cases[] = {
      {"Left", false, "\x1D"}, {"Right", false, "\x1C"}, {"Left", true, "\x1D"}, {"Right", true, "\x1C"},
      {"Down", true, "\x1F"},  {"Home", true, "\x0B"},   {"Down", false, ""},    {"Up", false, ""},
      {"Up", true, ""},        {"End", false, ""},       {"Ins", false, ""},     {"Del", false, ""},
  };
  for (const Case& c : cases) {
    sim.com1().clearWritten();
    st().Ibm3101On = c.ibm3101;
    Press(c.key);
    EXPECT_EQ(Written(), c.sent) << c.key << (c.ibm3101 ? " in 3101 mode" : "");
  }
}

TEST_F(CommandKeysTest, HomeShowsTheCommandSummaryBox) {
  Type("ab");  // the cursor goes back here afterwards
  st().EchoOn = true;
  Type("cd");
  Press("Home");
  auto at39 = [&](int row) { return RowRaw(row).substr(38, 40); };
  auto framed = [](std::string text) {
    text.resize(38, ' ');
    return "\xB3" + text + "\xB3";
  };
  EXPECT_EQ(at39(1), "\xD5" + std::string(38, '\xCD') + "\xB8");
  EXPECT_EQ(at39(2), framed(" === ZARNOK 1.1C COMMAND SUMMARY === "));
  EXPECT_EQ(at39(3), "\xC3" + std::string(38, '\xC4') + "\xB4");
  const char* lines[] = {" Fn-P  = Print Screen Contents",       " Fn-E  = Continuous Printout",
                         " Alt-R = Receive a File",              " Alt-T = Transmit a File",
                         " Alt-H = Hang-up",                     " Tran/Recv: XMODEM '=x'",
                         " Tran/Recv: Binary '=b'",              " Alt-D = Dialing Directory",
                         " Alt-Q = Redial Last Number",          " Alt-K = Set/Clear Fn Keys (Alt-J)",
                         " Alt-E = Echo Toggle  Alt-M = Message", " Alt-S = Screendump   Alt-C = Clearsc",
                         " Alt-F = Set Program Defaults",        " Alt-L = Change Logged Drive",
                         " Alt-W = Set Margin Width Alarm",      " Alt-U = Elasped Time",
                         " Alt-Z = Zippy Dial Alt-X=Exit to DOS", " Ctl-End = Send Break Signal"};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(at39(4 + i), framed(lines[i])) << "row " << 4 + i;
  EXPECT_EQ(at39(22), framed(""));
  EXPECT_EQ(at39(23), framed(""));
  EXPECT_EQ(at39(24), "\xC0" + std::string(38, '\xCD') + "\xD9");
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
  EXPECT_EQ(Written(), "abcd");
}

TEST_F(CommandKeysTest, PgDnAndPgUpActAsAltRAndAltT) {
  for (auto [key, code] : {std::pair{"PgDn", 19}, std::pair{"Alt-R", 19}, std::pair{"PgUp", 20}, std::pair{"Alt-T", 20}}) {
    Press(key);
    EXPECT_EQ(st().ScanCode, code) << key;
    Press("Enter");  // cancels the file prompt the key opened
  }
}

TEST_F(CommandKeysTest, FunctionKeysAndMacrosSendTheirSlots) {
  for (int i = 1; i <= 40; ++i) st().FnKeyTexts[i] = "<" + std::to_string(i) + ">";
  for (int i = 1; i <= 10; ++i) st().AltMacros[i] = "{" + std::to_string(i) + "}";
  struct Case {
    const char* key;
    std::string sent;
  };
  for (const Case& c : {Case{"F1", "<1>"}, Case{"F10", "<10>"}, Case{"Alt-F1", "<11>"}, Case{"Shift-F1", "<21>"},
                        Case{"Ctrl-F1", "<31>"}, Case{"Ctrl-F10", "<40>"}, Case{"Alt-1", "{1}"},
                        Case{"Alt-0", "{10}"}}) {
    sim.com1().clearWritten();
    Press(c.key);
    EXPECT_EQ(Written(), c.sent) << c.key;
  }
}

TEST_F(CommandKeysTest, EmptyTextsSendNothing) {
  Press("F5");
  Press("Alt-5");
  EXPECT_EQ(Written(), "");
}

TEST_F(CommandKeysTest, FunctionKeyTextCountsForTheMarginAndIsEchoed) {
  st().MarginWidth = 5;
  st().EchoOn = true;
  st().FnKeyTexts[2] = "hello";
  Press("F2");
  EXPECT_EQ(Row(2), "hello");
  EXPECT_EQ(st().TypedColumn, 5);
  EXPECT_EQ(sim.beeps(), 1);
  st().FnKeyTexts[3] = "go\r";
  Press("F3");
  EXPECT_EQ(st().TypedColumn, 0);
  EXPECT_EQ(Written(), "hellogo\r");
}

TEST_F(CommandKeysTest, MarginWidthAnswers) {
  struct Case {
    const char* answer;
    int width;
  };
  st().MarginWidth = 40;
  for (const Case& c : {Case{"2.6", 3}, Case{"", 3}, Case{"abc", 0}, Case{"72", 72}, Case{"-5", -5}}) {
    Press("Alt-W");
    Type(std::string(c.answer) + "\r");
    EXPECT_EQ(st().MarginWidth, c.width) << "answer '" << c.answer << "'";
  }
}

TEST_F(CommandKeysTest, MarginWidthDialogue) {
  st().MarginWidth = 70;
  Press("Alt-W");
  EXPECT_EQ(Row(2), "===SPECIFY WIDTH ALARM===");
  EXPECT_EQ(Row(3), "Current setting for right margin: 70");
  EXPECT_EQ(Row(4), "New setting:");
  EXPECT_EQ(st().InputMaxLength, 3);
  Type("1234\r");
  EXPECT_EQ(st().MarginWidth, 123);
  EXPECT_EQ(Row(5), "===Proceed ...");
}

TEST_F(CommandKeysTest, LoggedDriveTakesTheFirstCharacterAndAColon) {
  Press("Alt-L");
  EXPECT_EQ(Row(3), "===SPECIFY LOGGED DRIVE===");
  EXPECT_EQ(Row(4), "Current default for file specs: B:");
  EXPECT_EQ(Row(5), "New default:");
  Type("b\r");
  EXPECT_EQ(st().LoggedDrive, "b:");
  EXPECT_EQ(Row(6), "===Proceed ...");
  Press("Alt-L");
  Type("\r");
  EXPECT_EQ(st().LoggedDrive, "b:");
}

TEST_F(CommandKeysTest, ExitAnsweredNoGoesBackWithTheScreenCleared) {
  Press("Alt-X");
  EXPECT_EQ(Row(1), "===EXIT TO DOS===");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), "WARNING!  If you proceed you will terminate the program.");
  EXPECT_EQ(Row(4), "Do you want to do this (y/n)?");
  Press("n");
  EXPECT_FALSE(sim.ended());
  EXPECT_EQ(Row(5), "===Proceed ...");
  Type("x");
  EXPECT_EQ(Written(), "x");
}

TEST_F(CommandKeysTest, ExitAnsweredYesEnds) {
  Press("Alt-X");
  Press("y");
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(sim.exitCode(), 0);
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(Row(6), "(returning to DOS)");
  EXPECT_FALSE(sim.com1().isOpen());  // closing the port hangs up
}

TEST_F(CommandKeysTest, ExitWritesTheCapturedTextStillInMemory) {
  OpenCaptureFile(program(), "LOG.TXT");
  st().CaptureFileName = "LOG.TXT";
  st().CaptureActive = true;
  Receive("kept\r\n");
  Press("Alt-X");
  Press("Y");
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(ReadDiskFile("LOG.TXT"), "kept\r\n\x1A");
}

TEST_F(CommandKeysTest, UnknownKeysChangeNothing) {
  const std::string before = Screen();
  Press("Alt-A");
  Press("Alt-G");
  EXPECT_EQ(Screen(), before);
  EXPECT_EQ(Written(), "");
  EXPECT_EQ(sim.beeps(), 0);
}

TEST_F(CommandKeysTest, EchoAndMessagesToggles) {
  Press("Alt-E");
  EXPECT_TRUE(st().EchoOn);
  EXPECT_EQ(Row(3), "===ECHO ON===");
  Press("Alt-E");
  EXPECT_EQ(Row(5), "===ECHO OFF===");
  Press("Alt-M");
  EXPECT_TRUE(st().MessagesOn);
  EXPECT_EQ(Row(7), "===MESSAGES ON===");
  EXPECT_EQ(sim.beeps(), 3);
}

TEST_F(CommandKeysTest, PrintoutToggleOpensThePrinterWithItsInitText) {
  st().PrintInit = "\x1b" "E";
  Press("Ctrl-PgUp");
  EXPECT_EQ(Row(3), "===PRINTOUT ON===");
  EXPECT_TRUE(sim.printer(1).open);
  EXPECT_EQ(sim.printer(1).printed, "\x1b" "E");
  Press("Ctrl-PrtSc");
  EXPECT_FALSE(st().PrintoutOn);
  EXPECT_EQ(Row(5), "===PRINTOUT OFF===");
  EXPECT_FALSE(sim.printer(1).open);
}

TEST_F(CommandKeysTest, RedialWithNothingToRedial) {
  Press("Alt-Q");
  EXPECT_EQ(Row(2), "(nothing to redial)");
  EXPECT_EQ(Row(3), "===Proceed ...");
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(CommandKeysTest, ClearScreenLeavesTheCursorOnRow2AndRedrawsRow25) {
  Receive("junk\r\njunk");
  Press("Alt-C");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 1);
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
}

TEST_F(CommandKeysTest, ShiftTabWritesItsLine) {
  Press("Shift-Tab");
  EXPECT_EQ(Row(2), "098401");
  EXPECT_EQ(sim.screen().row(), 3);
}

TEST_F(CommandKeysTest, HangUpClosesReopensAndSendsTheModemInit) {
  st().ModemInit = "ATZ";
  const size_t before = sim.com1().events().size();
  Press("Alt-H");
  const auto& ev = sim.com1().events();
  ASSERT_EQ(ev.size(), before + 3);
  EXPECT_EQ(ev[before].kind, SimLineEvent::Kind::Close);
  EXPECT_EQ(ev[before + 1].kind, SimLineEvent::Kind::Open);
  EXPECT_EQ(ev[before + 2].data, "ATZ\r");
  EXPECT_EQ(Row(2), "");  // no message
}

TEST_F(CommandKeysTest, BreakHoldsBit6ForThreeTicks) {
  Press("Ctrl-End");
  const auto& ev = sim.com1().events();
  const SimLineEvent* on = nullptr;
  const SimLineEvent* off = nullptr;
  for (const auto& e : ev) {
    if (e.kind == SimLineEvent::Kind::BreakOn) on = &e;
    if (e.kind == SimLineEvent::Kind::BreakOff) off = &e;
  }
  ASSERT_TRUE(on && off);
  EXPECT_NEAR(static_cast<double>(off->at - on->at) / kTick, 3.0, 0.01);
  EXPECT_EQ(sim.platform().serial.readRegister(0x3FB) & 0x40, 0);
  EXPECT_EQ(Row(2), "");
}

TEST_F(CommandKeysTest, BreakGoesToTheRegisterTheDefaultsChose) {
  st().LineControlPort = 0x2FB;  // COM2's register: COM1's line sees no break
  Press("Ctrl-End");
  for (const auto& e : sim.com1().events()) EXPECT_NE(e.kind, SimLineEvent::Kind::BreakOn);
}

// The table names its keys as people write them, and the names are the scan codes' keys.
TEST(CommandKeyTableTest, EveryRowNamesTheKeysOfItsScanCodes) {
  for (const CommandKeyRow& row : CommandKeyTable()) {
    EXPECT_EQ(KeyTextForName(row.firstKey), ExtendedKey(row.firstCode)) << row.firstKey;
    EXPECT_EQ(KeyTextForName(row.lastKey), ExtendedKey(row.lastCode)) << row.lastKey;
    EXPECT_LE(row.firstCode, row.lastCode) << row.firstKey;
  }
}

}  // namespace
}  // namespace zarnok::testing
