// Damaged data files at start-up: the rule that makes the file anew stays, but what the damaged
// file held is kept beside it, and the screen says so where its message goes, never over the
// title box.
#include <filesystem>

#include "support/data_files.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class DamagedDataFilesTest : public ProgramTest {
 protected:
  // The title box's bottom border, with nothing beside its corner (columns 79 and 80).
  void ExpectTitleBoxBottomClear() {
    EXPECT_EQ(RowRaw(16).substr(38), "\xD4" + std::string(38, '\xCD') + "\xBE" + "  ") << Screen();
  }
  // The row a line of text is on, 0 when it is not on the screen.
  int RowOf(const std::string& text) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      if (Row(r) == text) return r;
    }
    return 0;
  }
};

// One bad quote shifts every item after it: the file is rebuilt with the built-in values as
// before, and the user's settings are kept in qorvid.def.damaged.
TEST_F(DamagedDataFilesTest, ABadQuoteInTheDefaultsFileKeepsTheUsersSettings) {
  std::string file = DefaultsFile({{1, "1200"}, {18, "RING RING"}});
  file.erase(file.find("\"Echo\",\"N\"") + 9, 1);
  WriteDiskFile("qorvid.def", file);
  Start();
  sim.runFor(Ticks(10));  // the wait for a key, on the first screen
  const int row = RowOf("*** Re-initializing Default File ***");
  ASSERT_NE(row, 0) << Screen();
  EXPECT_EQ(Row(row + 1), "*** qorvid.def was damaged; it is kept as qorvid.def.damaged");
  EXPECT_EQ(Row(25), "Hit any key to continue ...");
  Press("Enter");
  EXPECT_EQ(st().BaudRate, "300");
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile());
  EXPECT_EQ(ReadDiskFile("qorvid.def.damaged"), file);
}

// Settings the port refuses are found once the title box is up: the message starts below the
// box, and the file is kept as well.
TEST_F(DamagedDataFilesTest, SettingsThePortRefusesAreKeptAndTheMessageGoesBelowTheBox) {
  const std::string file = DefaultsFile({{1, "1200"}});
  WriteDiskFile("qorvid.def", file);
  sim.faults().failNext("serial.open", err::kBadFileName);
  sim.press("Enter");
  Start();
  sim.runFor(Ticks(10));
  ExpectTitleBoxBottomClear();
  EXPECT_EQ(Row(17), "*** Re-initializing Default File ***");
  EXPECT_EQ(Row(18), "*** qorvid.def was damaged; it is kept as qorvid.def.damaged");
  Press("Enter");
  EXPECT_EQ(ReadDiskFile("qorvid.def.damaged"), file);
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
}

// One damaged byte in the key file's header: all forty keys start empty as before, the file
// that held them is kept, and start-up says so below the title box.
TEST_F(DamagedDataFilesTest, ADamagedKeyFileIsKeptAndStartUpSaysSoBelowTheTitleBox) {
  std::string file = KeyFileBytes({{1, "ATDT555\r"}, {40, "bye\r"}});
  file[5] ^= 0x01;
  WriteDiskFile("qorvid.key", file);
  Boot();
  EXPECT_EQ(st().FnKeyTexts[1], "");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes());
  EXPECT_EQ(ReadDiskFile("qorvid.key.damaged"), file);
  ExpectTitleBoxBottomClear();
  EXPECT_EQ(Row(17), "*** Re-initializing Function Key File ***");
  EXPECT_EQ(Row(18), "*** qorvid.key was damaged; it is kept as qorvid.key.damaged");
  EXPECT_EQ(Row(1), "===Proceed ...                                FOR THE IBM PC JR. ONLY");
}

// Nothing is lost with a file that is missing or empty: it is made without a word, and nothing
// is kept.
TEST_F(DamagedDataFilesTest, MissingAndEmptyFilesAreMadeWithoutKeepingAnything) {
  WriteDiskFile("qorvid.def", "");
  WriteDiskFile("qorvid.key", "");
  Boot();
  EXPECT_EQ(ReadDiskFile("qorvid.def"), DefaultsFile());
  EXPECT_EQ(ReadDiskFile("qorvid.key"), KeyFileBytes());
  EXPECT_FALSE(ScreenHas("was damaged")) << Screen();
  for (const auto& entry : std::filesystem::directory_iterator(sim.diskFolder())) {
    EXPECT_EQ(entry.path().filename().string().find("damaged"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace zarnok::testing
