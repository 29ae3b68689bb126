// The program's own data files on disk: only regular files, text read no further than the
// longest valid file, and files rewritten whole replaced only once the new one is on the disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/disk.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "support/file_size_limit.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;
using testing::FileSizeLimit;

class DataFileOpenTest : public ::testing::Test {
 protected:
  DataFileOpenTest() {
    DriveMap map;
    map.current = dir_.path();
    disk_ = std::make_unique<Disk>(map);
  }
  fs::path at(const std::string& name) { return dir_.path() / name; }
  // Every name in the folder (a temporary file left behind would show here).
  std::vector<std::string> names() {
    std::vector<std::string> all;
    for (const auto& e : fs::directory_iterator(dir_.path())) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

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

using Names = std::vector<std::string>;

// The defaults file is written beside the old one: until the writer is closed the old file is
// there as it was, and every way of failing on the way keeps it whole and leaves nothing behind.
TEST_F(DataFileOpenTest, ASavedTextFileReplacesTheOldOneOnlyWhenWhole) {
  const std::string old_text = "\"INITIALIII\"\r\n\"the user's settings\"\r\n\x1A";
  const std::string long_text(6000, 'n');
  const struct {
    const char* name;
    std::function<void(TextWriter&)> fail;  // how the save goes wrong; empty: it does not
  } cases[] = {
      {"closed", {}},
      {"killed before the close", [](TextWriter&) {}},
      {"a failed write", [&](TextWriter& w) {
         FileSizeLimit full(4096);
         EXPECT_EQ(ErrorOf([&] { w.write(long_text); }), err::kDiskFull);
         EXPECT_EQ(ErrorOf([&] { w.close(); }), 0);  // the error was told at the write
       }},
      {"a failed close", [](TextWriter& w) {
         FileSizeLimit full(4000);  // the text fits; the end-of-file byte does not
         EXPECT_EQ(ErrorOf([&] { w.close(); }), err::kDiskFull);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(at("qorvid.def"), old_text);
    ::chmod(at("qorvid.def").c_str(), 0640);
    {
      auto out = disk_->openDataOutput("qorvid.def");
      out->write(std::string(4000, 'n'));
      EXPECT_EQ(ReadFile(at("qorvid.def")), old_text);
      if (c.fail) {
        c.fail(*out);
        out.reset();
        EXPECT_EQ(ReadFile(at("qorvid.def")), old_text);
      } else {
        out->close();
        EXPECT_EQ(ReadFile(at("qorvid.def")), std::string(4000, 'n') + "\x1A");
        EXPECT_EQ(fs::status(at("qorvid.def")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
    }
    EXPECT_EQ(names(), Names{"qorvid.def"});
  }
}

// Faults injected into the disk's own steps (the simulation's full disk at the sync, a failed
// rename) keep the old file too; a data file kept behind a symbolic link is replaced where the
// link points, and the link stays.
TEST_F(DataFileOpenTest, TheSyncAndTheRenameCanFailAndALinkedFileIsReplacedWhereItIs) {
  FaultInjector faults;
  disk_->setFaults(&faults);
  WriteFile(at("qorvid.def"), "old");
  for (const char* step : {"file.sync", "file.rename"}) {
    faults.failNext(step, err::kDiskFull, "qorvid.def");
    auto out = disk_->openDataOutput("qorvid.def");
    out->write("new");
    EXPECT_EQ(ErrorOf([&] { out->close(); }), err::kDiskFull) << step;
    EXPECT_EQ(ReadFile(at("qorvid.def")), "old") << step;
    EXPECT_EQ(names(), Names{"qorvid.def"}) << step;
  }
  fs::create_directory(at("kept"));
  fs::rename(at("qorvid.def"), at("kept/qorvid.def"));
  fs::create_symlink("kept/qorvid.def", at("qorvid.def"));
  auto out = disk_->openDataOutput("qorvid.def");
  out->write("new");
  out->close();
  EXPECT_TRUE(fs::is_symlink(at("qorvid.def")));
  EXPECT_EQ(ReadFile(at("kept/qorvid.def")), "new\x1A");
}

// The key and directory files: records written in place are on the disk at once; rewritten
// whole, the new records go to a new file that replaces the old one at the commit, and a close
// before it (an error, a kill) leaves the old file as it was.
TEST_F(DataFileOpenTest, ARecordFileRewrittenWholeReplacesTheOldOneAtTheCommit) {
  const std::string old_file = std::string(128, 'o') + std::string(128, 'p') + std::string(128, 'q');
  for (const bool committed : {false, true}) {
    SCOPED_TRACE(committed ? "committed" : "closed before the commit");
    WriteFile(at("qorvid.key"), old_file);
    auto file = disk_->openDataRandom("qorvid.key", 128);
    file->put(2, std::string(128, 'P'));  // in place
    const std::string changed = std::string(128, 'o') + std::string(128, 'P') + std::string(128, 'q');
    EXPECT_EQ(ReadFile(at("qorvid.key")), changed);
    file->startAnew();
    EXPECT_EQ(file->get(1), std::string(128, '\0'));  // the new file starts empty
    file->put(1, std::string(128, 'N'));
    file->put(2, std::string(128, 'M'));
    EXPECT_EQ(file->length(), 256);
    EXPECT_EQ(ReadFile(at("qorvid.key")), changed);
    if (committed) {
      file->commit();
      EXPECT_EQ(ReadFile(at("qorvid.key")), std::string(128, 'N') + std::string(128, 'M'));
      file->put(2, std::string(128, 'L'));  // in place again, in the new file
      EXPECT_EQ(ReadFile(at("qorvid.key")), std::string(128, 'N') + std::string(128, 'L'));
    }
    file->close();
    EXPECT_EQ(ReadFile(at("qorvid.key")),
              committed ? std::string(128, 'N') + std::string(128, 'L') : changed);
    EXPECT_EQ(names(), Names{"qorvid.key"});
  }
  // A record file that is not one of the program's own cannot be rewritten whole this way.
  WriteFile(at("other.dat"), old_file);
  EXPECT_EQ(ErrorOf([&] { disk_->openRandom("other.dat", 128)->startAnew(); }), err::kBadFileMode);
}

TEST_F(DataFileOpenTest, RenameGivesAFileTheNameOfAnother) {
  WriteFile(at("new.tmp"), "new");
  WriteFile(at("old.dat"), "old");
  disk_->rename("new.tmp", "OLD.DAT");  // names are found as on disk, in any case
  EXPECT_EQ(names(), Names{"old.dat"});
  EXPECT_EQ(ReadFile(at("old.dat")), "new");
  EXPECT_EQ(ErrorOf([&] { disk_->rename("missing.tmp", "old.dat"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { disk_->rename("old.dat", "../outside"); }), err::kBadFileName);
}

}  // namespace
}  // namespace zarnok
