// The function-key directory (Alt-K, Alt-J): pages of ten strings, revised into the key file.
#include "config/key_directory.h"

#include "core/base/capture_channel.h"
#include "support/data_files.h"
#include "support/program_test.h"
#include "support/running_capture.h"

namespace zarnok::testing {
namespace {

constexpr std::uint8_t kAlert = 0x0F;
constexpr std::uint8_t kReverse = 0x70;

std::string Bar() { return "\xB3"; }
std::string Line(char left, char fill, char right) { return left + std::string(38, fill) + right; }
// A directory row from column 39: the bar, 38 columns of text, the bar.
std::string Framed(std::string text) {
  text.resize(38, ' ');
  return Bar() + text + Bar();
}

class KeyDirectoryTest : public ProgramTest {
 protected:
  void BootWithKeys(const std::map<int, std::string>& texts) {
    WriteDiskFile("qorvid.key", KeyFileBytes(texts));
    BootToCleanScreen();
  }
  // Columns 39-80 of a row.
  std::string Right(int row) { return RowRaw(row).substr(38); }
  std::uint8_t AttrAt(int row, int col) { return sim.screen().attrAt(row, col); }
  // From the directory: R, the function key, the answer and Enter.
  void Revise(std::string_view key, std::string_view answer) {
    Press("r");
    Press(key);
    Type(answer);
    Press("Enter");
  }
};

TEST_F(KeyDirectoryTest, DrawsPageOneRowByRow) {
  BootWithKeys({{1, "ATDT555-1234\r"}, {2, std::string(40, 'w')}, {3, "a\x01" "b"}, {10, "ten"}});
  st().EchoOn = true;
  Type("ab");  // the cursor goes back here afterwards
  Press("Alt-K");
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(Right(1).substr(0, 40), Line('\xD5', '\xCD', '\xB8'));
  EXPECT_EQ(Right(2).substr(0, 40), Framed("     ===FUNCTION KEY DIRECTORY===     "));
  EXPECT_EQ(Right(3).substr(0, 40), Framed(std::string(15, ' ') + "Func F1-10"));
  EXPECT_EQ(AttrAt(3, 55), kAlert);
  EXPECT_EQ(AttrAt(3, 59), 0x07);
  EXPECT_EQ(Right(4).substr(0, 40), Framed("F-   Input String"));
  EXPECT_EQ(AttrAt(4, 40), kReverse);
  EXPECT_EQ(AttrAt(4, 77), kReverse);
  EXPECT_EQ(Right(5), Framed(" 1 = ATDT555-1234]") + "  ");  // a carriage return shows as the substitute
  EXPECT_EQ(Right(6), Framed(" 2 = " + std::string(33, 'w')) + "  ");
  EXPECT_EQ(Right(7), Framed(" 3 = aAb") + "  ");
  EXPECT_EQ(AttrAt(7, 45), 0x07);
  EXPECT_EQ(AttrAt(7, 46), kAlert);
  for (int n = 4; n <= 9; ++n) EXPECT_EQ(Right(4 + n), Framed(" " + std::to_string(n) + " = ") + "  ");
  EXPECT_EQ(Right(14), Framed("10 = ten") + "  ");
  EXPECT_EQ(Right(15).substr(0, 40), Line('\xC6', '\xCD', '\xB5'));
  EXPECT_EQ(Right(16), Framed("Press:  R to revise Func-F assignments") + "  ");
  EXPECT_EQ(Right(17), Framed("    F / B to page through directory") + "  ");
  EXPECT_EQ(Right(18), Framed("        X to exit to terminal") + "  ");
  EXPECT_EQ(Right(19), Line('\xD4', '\xCD', '\xBE') + "  ");
  EXPECT_EQ(sim.screen().row(), 16);
  EXPECT_EQ(sim.screen().col(), 46);
  EXPECT_TRUE(sim.screen().cursorVisible());

  Press("x");
  EXPECT_EQ(Right(16), Framed("===Proceed ...") + "  ");
  EXPECT_EQ(Right(17), Framed("") + "  ");
  EXPECT_EQ(Right(5), Framed(" 1 = ATDT555-1234]") + "  ");  // the box stays
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
}

TEST_F(KeyDirectoryTest, PagesForwardAndBackAndTheDirectoryKeepsItsPage) {
  BootWithKeys({{1, "<1>"}, {11, "<11>"}, {21, "<21>"}, {31, "<31>"}});
  const int beeps = sim.beeps();
  Press("Alt-J");
  struct Case {
    const char* key;
    const char* group;
    const char* first;
  };
  const Case cases[] = {
      {"f", " Alt", "<11>"}, {"F", "Shft", "<21>"}, {"f", "Ctrl", "<31>"}, {"f", "Func", "<1>"},
      {"b", "Ctrl", "<31>"}, {"B", "Shft", "<21>"}, {"q", "Shft", "<21>"},  // other keys beep, nothing changes
  };
  for (const Case& c : cases) {
    Press(c.key);
    EXPECT_EQ(Right(3).substr(16, 4), c.group) << c.key;
    EXPECT_EQ(Right(5).substr(0, 10), Framed(std::string(" 1 = ") + c.first).substr(0, 10)) << c.key;
    EXPECT_EQ(Right(16).substr(21, 4), c.group) << c.key;
  }
  EXPECT_EQ(sim.beeps() - beeps, 2);  // the directory's own and the one for "q"
  Press("x");
  Press("Alt-K");
  EXPECT_EQ(Right(3).substr(16, 4), "Shft");
}

TEST_F(KeyDirectoryTest, ARevisedKeyIsWrittenByteExactAndSentByItsKey) {
  BootWithKeys({{1, "old"}, {40, "<40>"}});
  st().EchoOn = true;
  Type("ab");
  Press("Alt-K");
  Press("r");
  EXPECT_EQ(Right(16), Framed("Press Func. key to revise:") + "  ");
  EXPECT_EQ(Right(18), Framed("   or X to exit to terminal") + "  ");
  EXPECT_EQ(sim.screen().col(), 66);
  Press("F1");
  // The lower screen is given over to the new string.
  EXPECT_EQ(RowRaw(15), std::string(80, '\xCD'));
  EXPECT_EQ(Row(16), "New input string for Func-F 1:");
  EXPECT_EQ(Row(17), "\x10");
  EXPECT_EQ(RowRaw(20), std::string(80, '\xC4'));
  EXPECT_EQ(Row(21), "Use ] as substitute for carriage returns");
  EXPECT_EQ(Row(22), "       \x11\xC4\xD9 to leave key unchanged");
  EXPECT_EQ(Row(23), "<space>\x11\xC4\xD9 to clear key");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(sim.screen().row(), 17);
  EXPECT_EQ(sim.screen().col(), 2);
  Type("ATDT 555]");
  Press("Enter");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes({{1, "ATDT 555\r"}, {40, "<40>"}}));
  EXPECT_EQ(st().FnKeyTexts[1], "ATDT 555\r");
  // Back in the directory, with the lower screen blank again.
  EXPECT_EQ(RowRaw(15).substr(0, 38), std::string(38, ' '));
  EXPECT_EQ(Row(21), "");
  EXPECT_EQ(Right(5), Framed(" 1 = ATDT 555]") + "  ");
  EXPECT_EQ(Right(16).substr(0, 40), Framed("Press:  R to revise Func-F assignments"));
  Press("x");
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
  sim.com1().clearWritten();
  Press("F1");
  EXPECT_EQ(Written(), "ATDT 555\r");
}

TEST_F(KeyDirectoryTest, TheKeyPressedAtTheRevisePromptPicksTheSlotAndItsLabel) {
  BootToCleanScreen();
  struct Case {
    int page;
    const char* key;
    int slot;
    const char* label;
  };
  const Case cases[] = {
      {1, "Shift-F3", 23, "Shft-F 3"}, {3, "F3", 23, "Shft-F 3"},  {1, "F10", 10, "Func-F 10"},
      {2, "F1", 11, " Alt-F 1"},       {1, "Alt-F10", 20, " Alt-F 10"}, {4, "Ctrl-F1", 31, "Ctrl-F 1"},
      {1, "Ctrl-F10", 40, "Ctrl-F 10"},
  };
  for (const Case& c : cases) {
    st().KeyPage = c.page;
    Press("Alt-K");
    Press("R");
    Press("Home");  // not a function key: a beep, and the prompt waits on
    Press(c.key);
    EXPECT_EQ(Row(16), std::string("New input string for ") + c.label + ":") << c.key;
    const std::string text = "s" + std::to_string(c.slot);
    Type(text);
    Press("Enter");
    Press("X");
    EXPECT_EQ(st().FnKeyTexts[c.slot], text) << c.key;
    EXPECT_EQ(ReadDiskFile("qorvid.key").substr(c.slot * 128, 128), KeyRecordBytes(text, static_cast<int>(text.size())));
  }
}

TEST_F(KeyDirectoryTest, ASpaceClearsAKeyAndEnterAloneLeavesItAsItWas) {
  BootWithKeys({{1, "one"}, {2, "two"}});
  Press("Alt-K");
  Revise("F1", " ");
  EXPECT_EQ(st().FnKeyTexts[1], "");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes({{2, "two"}}));
  // A record written by hand with spaces after its text is not touched by Enter alone.
  std::string file = KeyFileBytes({{2, "two"}});
  file.replace(2 * 128, 128, KeyRecordBytes("two   ", 3));
  WriteDiskFile("qorvid.key", file);
  Revise("F2", "");
  EXPECT_EQ(st().FnKeyTexts[2], "two");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), file);
}

TEST_F(KeyDirectoryTest, RevisingIntoADamagedKeyFileInitialisesItFirst) {
  BootWithKeys({{5, "kept in memory"}});
  for (const std::string& damaged : {std::string("INITIAL"), std::string(5000, '\xFF'), std::string()}) {
    WriteDiskFile("qorvid.key", damaged);
    Press("Alt-K");
    Press("r");
    // What the damaged file held is kept, and the line below the box says where.
    if (!damaged.empty()) {
      EXPECT_EQ(Row(20).substr(0, 42), "*** qorvid.key was damaged; it is kept as ") << Screen();
    }
    Press("F1");
    Type("new");
    Press("Enter");
    Press("x");
    EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes({{1, "new"}})) << damaged.size();
  }
  EXPECT_EQ(st().FnKeyTexts[5], "kept in memory");
  EXPECT_EQ(ReadDiskFile("qorvid.key.damaged"), "INITIAL");
  EXPECT_EQ(ReadDiskFile("qorvid.key.damaged.1"), std::string(5000, '\xFF'));
  EXPECT_FALSE(DiskFileExists("qorvid.key.damaged.2"));
}

TEST_F(KeyDirectoryTest, OtherKeysAtTheRevisePromptBeepAndXLeaves) {
  BootToCleanScreen();
  Press("Alt-K");
  const int beeps = sim.beeps();
  Press("r");
  Press("q");
  Press("Enter");
  EXPECT_EQ(sim.beeps(), beeps + 2);
  EXPECT_EQ(Right(16), Framed("Press Func. key to revise:") + "  ");
  Press("x");
  EXPECT_EQ(Right(16).substr(0, 40), Framed("===Proceed ..."));
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
}

TEST_F(KeyDirectoryTest, RevisingDuringACaptureGivesTheCaptureFileBack) {
  BootToCleanScreen();
  StartRunningCapture(program(), "CAP.TXT");
  Receive("before ");
  Press("Alt-K");
  Revise("F1", "x");
  Revise("F2", "y");
  Press("x");
  EXPECT_EQ(st().CaptureChannelFile, "CAP.TXT");
  Receive("after");
  CloseCaptureFile(program());
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "before after\x1A");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes({{1, "x"}, {2, "y"}}));
}

}  // namespace
}  // namespace zarnok::testing
