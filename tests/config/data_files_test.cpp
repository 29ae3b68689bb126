// The data files when their names hold something else: a folder, a device that never ends, a
// file far longer than any the program writes. Start-up must neither hang nor end.
#include <filesystem>
#include <functional>

#include "support/platform_test_util.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

namespace fs = std::filesystem;

// What to put where "qorvid.def" belongs.
struct StandIn {
  std::string name;
  std::function<void(const fs::path&)> make;
};

void PrintTo(const StandIn& s, std::ostream* os) { *os << s.name; }

class DataFilesTest : public ProgramTest {
 protected:
  // The terminal runs with the built-in settings.
  void ExpectTerminalWithBuiltIns() {
    EXPECT_FALSE(sim.ended());
    EXPECT_FALSE(ScreenHas("NON-RECOVERABLE")) << Screen();
    EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
    EXPECT_TRUE(sim.com1().isOpen());
    sim.com1().clearWritten();
    Type("k");
    EXPECT_EQ(Written(), "k");
  }
};

class NotAPlainFileTest : public DataFilesTest, public ::testing::WithParamInterface<StandIn> {};

// Something other than a plain file cannot be read or written as the defaults file: the program
// says so, goes on with the built-in settings after a key, and leaves the thing alone.
TEST_P(NotAPlainFileTest, InPlaceOfTheDefaultsFileIsUnusable) {
  GetParam().make(DiskPath("qorvid.def"));
  Start();
  Run();
  EXPECT_TRUE(ScreenHas("*** Can't read/write file in the default drive.")) << Screen();
  Press("Enter");
  EXPECT_EQ(Row(1), "===Proceed ...") << Screen();
  ExpectTerminalWithBuiltIns();
  EXPECT_TRUE(fs::exists(DiskPath("qorvid.def")));
  EXPECT_FALSE(fs::is_regular_file(DiskPath("qorvid.def")));
}

INSTANTIATE_TEST_SUITE_P(
    Things, NotAPlainFileTest,
    ::testing::Values(StandIn{"Folder", [](const fs::path& p) { fs::create_directory(p); }},
                      StandIn{"EndlessDevice", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }}),
    [](const ::testing::TestParamInfo<StandIn>& info) { return info.param.name; });

// The key file's name holding a folder: the message and a wait for a key until it is put right.
TEST_F(DataFilesTest, AFolderInPlaceOfTheKeyFileWaitsUntilItIsPutRight) {
  fs::create_directory(DiskPath("qorvid.key"));
  sim.press("Enter");
  Start();
  Run();
  EXPECT_TRUE(ScreenHas("*** Can't read/write file in the default drive.")) << Screen();
  Press("Enter");
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume..")) << Screen();
  fs::remove(DiskPath("qorvid.key"));
  Press("Enter");
  ExpectTerminalWithBuiltIns();
  EXPECT_TRUE(fs::is_regular_file(DiskPath("qorvid.key")));
}

// A full disk at the first start: rule 18's message names each file that cannot be written and
// a key goes on, so the terminal runs with the built-in settings in memory. No data file is left
// empty, to be taken for a damaged one at the next start.
TEST_F(DataFilesTest, AFullDiskAtTheFirstStartCarriesOnWithTheBuiltInSettings) {
  sim.faults().failAlways("file.write", err::kDiskFull, "qorvid");
  sim.faults().failAlways("file.put", err::kDiskFull, "qorvid");
  Start();
  Run();
  EXPECT_TRUE(ScreenHas("*** Can't read/write file in the default drive.")) << Screen();
  EXPECT_TRUE(ScreenHas("qorvid.def: Disk full  (Alt-X leaves)")) << Screen();
  Press("Enter");
  EXPECT_TRUE(ScreenHas("qorvid.key: Disk full  (Alt-X leaves)")) << Screen();
  Press("Enter");
  EXPECT_EQ(Row(1), "===Proceed ...") << Screen();
  ExpectTerminalWithBuiltIns();
  EXPECT_FALSE(DiskFileExists("qorvid.def"));
  EXPECT_FALSE(DiskFileExists("qorvid.key"));

  // The directory cannot be made either: the full disk is told and the terminal goes on.
  Press("Alt-D");
  EXPECT_TRUE(ScreenHas("===DISK IS FULL===")) << Screen();
  sim.com1().clearWritten();
  Type("d");
  EXPECT_EQ(Written(), "d");
  EXPECT_FALSE(DiskFileExists("qorvid.dir"));
  EXPECT_FALSE(ScreenHas("NON-RECOVERABLE")) << Screen();
}

// The same disk, and Alt-X at the message: the program ends, and says why on standard error.
TEST_F(DataFilesTest, AFullDiskAtTheFirstStartCanBeLeftWithAltX) {
  sim.faults().failAlways("file.write", err::kDiskFull, "qorvid");
  Start();
  Run();
  Press("Alt-X");
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(sim.exitCode(), 1);
  ASSERT_FALSE(sim.exitNotes().empty());
  EXPECT_EQ(sim.exitNotes().back(), "zarnok: file.write qorvid.def: Disk full");
}

class HugeDefaultsFileTest : public DataFilesTest, public ::testing::WithParamInterface<StandIn> {};

// Longer than any defaults file the program writes: read no further than that, so damaged, and
// rebuilt with the message.
TEST_P(HugeDefaultsFileTest, IsDamagedNotReadToItsEnd) {
  GetParam().make(DiskPath("qorvid.def"));
  Start();
  sim.runFor(Ticks(10));  // into the wait for a key, the message still on the screen
  EXPECT_TRUE(ScreenHas("*** Re-initializing Default File ***")) << Screen();
  const std::string rebuilt_start = "\"INITIALIII\"\r\n\"Baud rate\",\"300\"\r\n";
  EXPECT_EQ(ReadDiskFile("qorvid.def").substr(0, rebuilt_start.size()), rebuilt_start);
  Press("Enter");
  ExpectTerminalWithBuiltIns();
}

INSTANTIATE_TEST_SUITE_P(
    Files, HugeDefaultsFileTest,
    ::testing::Values(StandIn{"TwoGigabytesOfZeros",
                               [](const fs::path& p) {
                                 WriteFile(p, "");
                                 fs::resize_file(p, 2LL << 30);  // sparse: nothing is written
                               }},
                      StandIn{"AnEndlessQuotedItem",
                               [](const fs::path& p) { WriteFile(p, "\"" + std::string(4 << 20, 'x')); }},
                      StandIn{"SpacesBeforeAValidFile",
                               [](const fs::path& p) {
                                 WriteFile(p, std::string(1 << 20, ' ') + "\"INITIALIII\"\r\n");
                               }}),
    [](const ::testing::TestParamInfo<StandIn>& info) { return info.param.name; });

}  // namespace
}  // namespace zarnok::testing
