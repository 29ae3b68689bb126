// The defaults editor (Alt-F): the 29 settings shown, edited, applied and kept.
#include "config/defaults_editor.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/base/capture_channel.h"
#include "support/data_files.h"
#include "support/file_size_limit.h"
#include "support/program_test.h"
#include "support/running_capture.h"

namespace zarnok::testing {
namespace {

constexpr std::uint8_t kAlert = 0x0F;    // HighlightColor 15 on BackgroundColor 0
constexpr std::uint8_t kReverse = 0x70;  // BackgroundColor 0 on ForegroundColor 7

class DefaultsEditorTest : public ProgramTest {
 protected:
  // Boots with a defaults file and opens the editor.
  void Open(const std::string& defaults = DefaultsFile()) {
    WriteDiskFile("qorvid.def", defaults);
    BootToCleanScreen();
    Press("Alt-F");
  }
  // Answers item after item; "" is Enter alone, "\x1b" is ESC (which ends the pass).
  void Answer(const std::vector<std::string>& answers) {
    for (const std::string& a : answers) {
      if (a == "\x1b") {
        sim.press("Esc");
      } else {
        sim.type(a);
      }
      sim.press("Enter");
    }
    Run();
  }
  // Every item answered with Enter alone except those given (item -> answer).
  void AnswerItems(const std::map<int, std::string>& answers) {
    std::vector<std::string> all;
    for (int i = 1; i <= kDefaultItemCount; ++i) all.push_back(answers.count(i) ? answers.at(i) : "");
    Answer(all);
  }
  // The two questions after the pass: new values ok, changes permanent.
  void Confirm(std::string_view ok, std::string_view permanent = {}) {
    Type(ok);
    if (!permanent.empty()) Type(permanent);
  }
  int PortCloses() {
    const auto& ev = sim.com1().events();
    return static_cast<int>(std::count_if(ev.begin(), ev.end(), [](const SimLineEvent& e) {
      return e.kind == SimLineEvent::Kind::Close;
    }));
  }
  std::string At(int row, int col, size_t length) { return RowRaw(row).substr(col - 1, length); }
  std::uint8_t AttrAt(int row, int col) { return sim.screen().attrAt(row, col); }
};

TEST_F(DefaultsEditorTest, ShowsTheItemsInTwoColumnsWithTheEditingHelp) {
  Open(DefaultsFile({{13, ""}, {24, "\x1b@"}, {28, "ATZ\rATH"}, {7, std::string(1, '\0')}}));
  EXPECT_EQ(Row(1), "===SET NEW DEFAULTS===");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(At(3, 1, 80), " Present program defaults:" + std::string(54, ' '));
  EXPECT_EQ(AttrAt(3, 1), kReverse);
  EXPECT_EQ(AttrAt(3, 79), kReverse);
  struct Case {
    int row, col;
    std::string text;
  };
  const Case cases[] = {
      {5, 1, "Baud rate       300         "},        {6, 1, "Parity          N           "},
      {11, 1, "Strip #1        0           "},       {17, 1, "Pacing p=       ''            "},
      {18, 1, "Logged drive    B:          "},       {19, 1, "Margin width    0" + std::string(29, ' ')},
      {5, 32, "Screendump file A:SCRNDUMP.QXD" + std::string(16, ' ')},
      {13, 32, "Print init.     [" + std::string(28, ' ')},  // a leading control character: its letter
      {17, 32, "Modem init.     ATZMATH" + std::string(23, ' ')},  // a carriage return inside stays on the row
      {18, 32, "C/R subst.      ]" + std::string(29, ' ')},
  };
  for (const Case& c : cases) EXPECT_EQ(At(c.row, c.col, c.text.size()), c.text) << "row " << c.row << " col " << c.col;
  EXPECT_EQ(AttrAt(13, 48), kAlert);
  EXPECT_EQ(AttrAt(17, 51), kAlert);
  EXPECT_EQ(AttrAt(17, 50), 0x07);
  EXPECT_EQ(At(21, 1, 80),
            " Enter \x11\xC4\xD9 to leave unchanged - <space>\x11\xC4\xD9 for 'null' value - <ESC>\x11\xC4\xD9 to quit  ");
  EXPECT_EQ(AttrAt(21, 79), kReverse);
  EXPECT_EQ(Row(22), "*** Enter new values");
  // The first answer goes two columns after "300".
  EXPECT_EQ(sim.screen().row(), 5);
  EXPECT_EQ(sim.screen().col(), 21);
  EXPECT_TRUE(sim.screen().cursorVisible());
}

TEST_F(DefaultsEditorTest, EditedValuesAreWrittenByteExactAppliedAndThePortReopened) {
  Open();
  const int closes = PortCloses();
  AnswerItems({{2, "E"}, {3, "7"}, {5, "y"}, {13, "x"}, {15, "72"}, {16, "A:D"}, {28, "ATZ"}});
  EXPECT_EQ(Row(22), "*** New values ok (y/n)?");
  Confirm("y", "y");
  // The file holds the values as typed; the table and the screen hold them as applied.
  EXPECT_EQ(ReadDiskFile("qorvid.def"),
            DefaultsFile({{2, "E"}, {3, "7"}, {5, "y"}, {13, "x"}, {15, "72"}, {16, "A:D"}, {28, "ATZ"}}));
  EXPECT_EQ(st().DefaultValues[5], "Y");
  EXPECT_EQ(At(9, 1, 18), "Echo            Y ");
  EXPECT_EQ(At(5, 32, 46), "Screendump file A:D" + std::string(27, ' '));  // nothing of the old value shows
  EXPECT_EQ(st().ComOpenString, "COM1:300,E,7,1,CS,DS");
  EXPECT_TRUE(st().EchoOn);
  EXPECT_EQ(st().DefaultPacingOption, "=Px");
  EXPECT_EQ(st().MarginWidth, 72);
  EXPECT_EQ(st().ScreenDumpFile, "A:D");
  EXPECT_EQ(st().ModemInit, "ATZ");
  // Saving left the port alone: the format command for 7 data bits went out on the old
  // settings, then the port was closed once and opened with the new values.
  EXPECT_EQ(Written(), "\x0E" "F 3\r");
  EXPECT_EQ(PortCloses(), closes + 1);
  EXPECT_EQ(sim.com1().openedWith().parity, 'E');
  EXPECT_EQ(sim.com1().openedWith().data_bits, 7);
  EXPECT_EQ(Row(21), "===Proceed ...");
  EXPECT_EQ(Row(22), "");
  sim.com1().clearWritten();
  Type("k");
  EXPECT_EQ(Written(), "k");
}

TEST_F(DefaultsEditorTest, ChangesNotMadePermanentAreInForceButTheFileStaysAsItWas) {
  Open();
  Answer({"1200", "E", "7", "\x1b"});  // ESC at item 4: the other items are not asked
  EXPECT_EQ(Row(22), "*** New values ok (y/n)?");
  Confirm("y", "n");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile());
  EXPECT_EQ(st().ComOpenString, "COM1:1200,E,7,1,CS,DS");
  EXPECT_EQ(Written(), "");  // no format command at four-digit speeds
  EXPECT_EQ(sim.com1().openedWith().speed, 1200);
  EXPECT_EQ(sim.com1().openedWith().data_bits, 7);
  EXPECT_EQ(Row(21), "===Proceed ...");
}

TEST_F(DefaultsEditorTest, CancellingChangesNothing) {
  Open();
  const int closes = PortCloses();
  Answer({"1200", " ", "\x1b"});
  Confirm("n");
  EXPECT_EQ(Row(21), "(default routine cancelled)");
  EXPECT_EQ(Row(22), "===Proceed ...");
  EXPECT_EQ(st().DefaultValues[1], "300");
  EXPECT_EQ(st().DefaultValues[2], "N");
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(PortCloses(), closes);
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile());
}

TEST_F(DefaultsEditorTest, ASpaceEmptiesAValueAndEnterAloneKeepsEveryValue) {
  Open(DefaultsFile({{13, "x"}}));
  const int closes = PortCloses();
  AnswerItems({{13, " "}});
  Confirm("y", "n");
  EXPECT_EQ(st().DefaultValues[13], "");
  EXPECT_EQ(st().DefaultPacingOption, "");
  EXPECT_EQ(At(17, 1, 30), "Pacing p=       ''" + std::string(12, ' '));
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    if (i == 13) continue;
    EXPECT_EQ(st().DefaultValues[i], std::string(kBuiltInDefaults[i].value)) << "item " << i;
  }
  EXPECT_EQ(PortCloses(), closes + 1);  // applied and reopened all the same
}

TEST_F(DefaultsEditorTest, TheSubstituteTypesACarriageReturnThatThenShowsAsItsLetter) {
  Open();
  AnswerItems({{28, "ATZ]ATH"}, {29, "]"}});
  Confirm("y", "n");
  EXPECT_EQ(st().ModemInit, "ATZ\rATH");
  EXPECT_EQ(st().CrSubstitute, "\r");
  EXPECT_EQ(At(17, 48, 8), "ATZMATH ");
  EXPECT_EQ(AttrAt(17, 51), kAlert);
  EXPECT_EQ(At(18, 48, 2), "M ");
  EXPECT_EQ(AttrAt(18, 48), kAlert);
  EXPECT_EQ(At(18, 1, 18), "Logged drive    B:");  // the rows around stay as they were
}

TEST_F(DefaultsEditorTest, AValueLongerThanItsFieldIsShownInFullAndAnsweredAtTheRightEdge) {
  const std::string long_value(40, 'v');
  Open(DefaultsFile({{15, long_value}, {16, long_value}}));
  EXPECT_EQ(At(19, 17, 40), long_value);
  Answer(std::vector<std::string>(15, ""));
  EXPECT_EQ(sim.screen().row(), 5);
  EXPECT_EQ(sim.screen().col(), 80);
  Answer({"\x1b"});
  Confirm("n");
  EXPECT_EQ(st().DefaultValues[16], long_value);
}

TEST_F(DefaultsEditorTest, ARefusedOpenStringLeadsIntoANewPassWithThePortAsItWas) {
  Open();
  Answer({"1234", "\x1b"});  // a speed no port takes
  Confirm("y", "n");
  // The refused reopen: the message on row 22 and a new pass with the values as they now stand.
  EXPECT_EQ(At(22, 31, 47), "*** Invalid communication parameter. Try again.");
  EXPECT_EQ(Row(21).substr(0, 7), " Enter ");
  EXPECT_EQ(At(22, 1, 20), "*** Enter new values");
  EXPECT_FALSE(st().ApplyPending);
  EXPECT_EQ(At(5, 17, 4), "1234");
  EXPECT_EQ(sim.screen().col(), 22);
  // Meanwhile the port is open again with the settings it had, and the modem has its format.
  EXPECT_TRUE(sim.com1().isOpen());
  EXPECT_EQ(sim.com1().openedWith().speed, 300);
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(Written(), "\x0E" "F 4\r");
  sim.com1().clearWritten();

  Answer({"2400", "\x1b"});
  Confirm("y", "n");
  EXPECT_EQ(sim.com1().openedWith().speed, 2400);
  EXPECT_EQ(st().ComOpenString, "COM1:2400,N,8,1,CS,DS");
  EXPECT_EQ(Row(21), "===Proceed ...");
  Type("k");
  EXPECT_EQ(Written(), "k");
}

TEST_F(DefaultsEditorTest, CancellingAfterARefusedOpenStringKeepsTheTerminalWorking) {
  Open();
  Answer({"1234", "\x1b"});
  Confirm("y", "n");
  Answer({"\x1b"});
  Confirm("n");
  EXPECT_EQ(Row(21), "(default routine cancelled)");
  sim.com1().clearWritten();
  Type("k");
  EXPECT_EQ(Written(), "k");
  Press("Alt-H");  // the open string in force is one the port takes
  EXPECT_TRUE(sim.com1().isOpen());
  EXPECT_FALSE(ScreenHas("NON-RECOVERABLE"));
}

TEST_F(DefaultsEditorTest, SavingDuringACaptureLendsTheCaptureFileAndTakesItBack) {
  WriteDiskFile("qorvid.def", DefaultsFile());
  BootToCleanScreen();
  StartRunningCapture(program(), "CAP.TXT");
  Receive("before ");
  Press("Alt-F");
  Answer({"\x1b"});
  Confirm("y", "y");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile());
  EXPECT_EQ(st().CaptureChannelFile, "CAP.TXT");
  // The remote was held while the capture file was written; then the port's format command.
  EXPECT_EQ(Written(), "\x13\x11" "\x0E" "F 4\r");
  Receive("after");
  CloseCaptureFile(program());
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "before after\x1A");
}

TEST_F(DefaultsEditorTest, AFullDiskWhileSavingGoesBackToTheTerminalWithThePortOpen) {
  Open();
  const int closes = PortCloses();
  sim.faults().failNext("file.write", err::kDiskFull, "qorvid.def", 1, 3);
  Answer({"\x1b"});
  Confirm("y", "y");
  EXPECT_TRUE(ScreenHas("===DISK IS FULL===")) << Screen();
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_EQ(PortCloses(), closes);
  sim.com1().clearWritten();
  Type("k");
  EXPECT_EQ(Written(), "k");
}

// However the save fails, the settings file the next start reads is the one saved before: the
// new file is written beside it and takes its place only when all of it is on the disk.
TEST_F(DefaultsEditorTest, ASaveThatFailsLeavesTheSavedSettingsWhole) {
  const std::string saved = DefaultsFile({{5, "Y"}, {15, "40"}, {28, "ATZ"}});
  const struct {
    const char* name;
    std::function<void(SimPlatform&)> arm;
  } cases[] = {
      {"a write", [](SimPlatform& s) { s.faults().failNext("file.write", err::kDiskFull, "qorvid.def", 1, 3); }},
      {"the sync", [](SimPlatform& s) { s.faults().failNext("file.sync", err::kDiskFull, "qorvid.def"); }},
      {"the rename", [](SimPlatform& s) { s.faults().failNext("file.rename", err::kDiskMediaError, "qorvid.def"); }},
  };
  Open(saved);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arm(sim);
    Press("Alt-F");
    AnswerItems({{15, "72"}});
    Confirm("y", "y");
    EXPECT_EQ(sim.faults().fired(), &c - cases + 1);
    EXPECT_EQ(ReadDiskFile("qorvid.def"), saved);
    for (const auto& e : std::filesystem::directory_iterator(sim.diskFolder()))
      EXPECT_EQ(e.path().filename().string().find(".qorvid.def."), std::string::npos) << e.path();
  }
  // With nothing in the way the same save goes through.
  Press("Alt-F");
  AnswerItems({{15, "72"}});
  Confirm("y", "y");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile({{5, "Y"}, {15, "72"}, {28, "ATZ"}}));
}

// A host disk that is full: the same.
TEST_F(DefaultsEditorTest, ASaveOnAFullHostDiskLeavesTheSavedSettingsWhole) {
  const std::string saved = DefaultsFile({{5, "Y"}, {15, "40"}});
  Open(saved);
  {
    FileSizeLimit full(100);
    Answer({"\x1b"});
    Confirm("y", "y");
  }
  EXPECT_TRUE(ScreenHas("===DISK IS FULL===")) << Screen();
  EXPECT_EQ(ReadDiskFile("qorvid.def"), saved);
}

}  // namespace
}  // namespace zarnok::testing
