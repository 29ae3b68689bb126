// The program's own data files on disk: only regular files, and text read no further than the
// longest valid file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/disk.h"
#include "platform/error.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

class DataFileOpenTest : public ::testing::Test {
 protected:
  DataFileOpenTest() {
    DriveMap map;
    map.current = dir_.path();
    disk_ = std::make_unique<Disk>(map);
  }
  fs::path at(const std::string& name) { return dir_.path() / name; }

  ScratchFolder dir_{"datafiles"};
  std::unique_ptr<Disk> disk_;
};

// A folder, a device or a pipe where a data file belongs: 70 for every way of opening, at once,
// and nothing is changed.
TEST_F(DataFileOpenTest, OnlyRegularFilesAreUsed) {
  fs::create_directory(at("folder.def"));
  fs::create_symlink("/dev/zero", at("device.def"));
  ASSERT_EQ(::mkfifo(at("pipe.def").c_str(), 0600), 0);
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> opens = {
      {"input", [&](const std::string& n) { disk_->openDataInput(n, 100); }},
      {"output", [&](const std::string& n) { disk_->openDataOutput(n); }},
      {"random", [&](const std::string& n) { disk_->openDataRandom(n, 128); }},
  };
  for (const char* name : {"folder.def", "device.def", "pipe.def"}) {
    for (const auto& [how, open] : opens) {
      EXPECT_EQ(ErrorOf([&] { open(name); }), err::kWriteProtected) << name << " " << how;
    }
  }
  EXPECT_TRUE(fs::is_directory(at("folder.def")));
  EXPECT_TRUE(fs::is_symlink(at("device.def")));
}

TEST_F(DataFileOpenTest, TextReadsAsEndedAfterTheLimit) {
  WriteFile(at("long.def"), "\"" + std::string(1000, 'x') + "\",\"next\"");
  auto in = disk_->openDataInput("long.def", 100);
  EXPECT_EQ(in->readItem(), std::string(99, 'x'));  // what the limit let in, the quote aside
  EXPECT_TRUE(in->atEnd());
  EXPECT_EQ(ErrorOf([&] { in->readItem(); }), err::kInputPastEnd);

  // A plain file opens as usual, missing ones as before.
  WriteFile(at("ok.def"), "\"INITIALIII\"\r\n");
  EXPECT_EQ(disk_->openDataInput("ok.def", 100)->readItem(), "INITIALIII");
  EXPECT_EQ(ErrorOf([&] { disk_->openDataInput("missing.def", 100); }), err::kFileNotFound);
  disk_->openDataOutput("ok.def")->close();
  EXPECT_EQ(ReadFile(at("ok.def")), "\x1A");
  EXPECT_EQ(disk_->openDataRandom("new.key", 128)->length(), 0);
}

// A damaged file kept aside never takes the place of one kept earlier: the first free name of
// NAME.damaged, NAME.damaged.1, ... (in any case); nothing is kept of a missing or empty file.
TEST_F(DataFileOpenTest, AKeptFileNeverReplacesAnEarlierOne) {
  WriteFile(at("qorvid.dir"), "first");
  EXPECT_EQ(disk_->keepAside("qorvid.dir", ".damaged"), "qorvid.dir.damaged");
  EXPECT_FALSE(fs::exists(at("qorvid.dir")));
  WriteFile(at("qorvid.dir"), "second");
  WriteFile(at("QORVID.DIR.DAMAGED.1"), "someone else's");
  EXPECT_EQ(disk_->keepAside("qorvid.dir", ".damaged"), "qorvid.dir.damaged.2");
  EXPECT_EQ(ReadFile(at("qorvid.dir.damaged")), "first");
  EXPECT_EQ(ReadFile(at("QORVID.DIR.DAMAGED.1")), "someone else's");
  EXPECT_EQ(ReadFile(at("qorvid.dir.damaged.2")), "second");

  EXPECT_EQ(disk_->keepAside("qorvid.dir", ".damaged"), "");  // none there now
  WriteFile(at("QORVID.KEY"), "");
  EXPECT_EQ(disk_->keepAside("qorvid.key", ".damaged"), "");  // found in any case, and empty
  EXPECT_FALSE(fs::exists(at("QORVID.KEY")));
  EXPECT_FALSE(fs::exists(at("QORVID.KEY.damaged")));
}

}  // namespace
}  // namespace zarnok
