#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/disk.h"
#include "platform/error.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

// A scratch tree: the current folder, drives A and B, and a drive C whose folder is missing.
// "outside" sits next to the drive folders, where no name may reach.
class DiskNamesTest : public ::testing::Test {
 protected:
  DiskNamesTest() {
    root_ = fs::temp_directory_path() / ("zarnok-names-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    for (const char* sub : {"cur", "a", "b", "outside"}) fs::create_directories(root_ / sub);
    WriteFile(root_ / "outside" / "secret", "secret");
    WriteFile(root_ / "secret", "secret");
    DriveMap map;
    map.current = root_ / "cur";
    map.drives['A'] = root_ / "a";
    map.drives['B'] = root_ / "b";
    map.drives['C'] = root_ / "missing";
    disk_ = std::make_unique<Disk>(map);
  }
  ~DiskNamesTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  std::unique_ptr<Disk> disk_;
};

TEST_F(DiskNamesTest, DriveLetterPicksTheFolder) {
  EXPECT_EQ(disk_->hostPath("X.TXT"), root_ / "cur" / "X.TXT");
  EXPECT_EQ(disk_->hostPath("b:x.txt"), root_ / "b" / "x.txt");
  EXPECT_EQ(disk_->hostPath("A:LONG NAME with spaces.text"), root_ / "a" / "LONG NAME with spaces.text");
  EXPECT_EQ(disk_->hostPath("Q:F"), root_ / "cur" / "F");  // a drive without a folder is the current one
  EXPECT_EQ(disk_->drives().folderFor('b'), root_ / "b");
  EXPECT_EQ(disk_->drives().folderFor(0), root_ / "cur");
}

TEST_F(DiskNamesTest, ExistingFilesAreFoundWhateverTheirCase) {
  WriteFile(root_ / "b" / "Notes.Txt", "hello\r\n");
  EXPECT_EQ(disk_->hostPath("B:NOTES.TXT"), root_ / "b" / "Notes.Txt");
  EXPECT_EQ(disk_->openInput("B:NOTES.TXT")->readLine(), "hello");

  // Writing over it keeps the file's own name instead of making a second one.
  auto out = disk_->openOutput("B:NOTES.TXT");
  out->write("new");
  out->close();
  EXPECT_EQ(ReadFile(root_ / "b" / "Notes.Txt"), "new\x1a");
  EXPECT_FALSE(fs::exists(root_ / "b" / "NOTES.TXT"));

  // A new file gets the name as given.
  disk_->openOutput("B:Fresh.Dat")->close();
  EXPECT_TRUE(fs::exists(root_ / "b" / "Fresh.Dat"));
}

TEST_F(DiskNamesTest, AnExactMatchWinsOverOneInAnotherCase) {
  WriteFile(root_ / "a" / "abc", "lower");
  WriteFile(root_ / "a" / "ABC", "upper");
  EXPECT_EQ(disk_->openInput("A:ABC")->readLine(), "upper");
  EXPECT_EQ(disk_->openInput("A:abc")->readLine(), "lower");
}

TEST_F(DiskNamesTest, BadNamesAreRefusedBeforeTouchingTheHost) {
  const std::string bad_names[] = {
      "",           "B:",          ".",           "..",          "B:..",         "B:.",
      "../secret",  "B:../secret", "..\\secret",  "B:..\\outside\\secret",       "/etc/passwd",
      "B:/etc/passwd",             "sub/file",    "A:B:FILE",    "a*b",          "a?b",
      "a\"b",       "a<b",         "a>b",         "a|b",         "a\tb",         std::string("a\0b", 3),
      "a\x1b[2J",   "a\x7f",       std::string(256, 'x'),        "B:" + std::string(256, 'x'),
  };
  for (const std::string& name : bad_names) {
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_EQ(ErrorOf([&] { disk_->hostPath(name); }), err::kBadFileName);
    EXPECT_EQ(ErrorOf([&] { disk_->openInput(name); }), err::kBadFileName);
    EXPECT_EQ(ErrorOf([&] { disk_->openOutput(name); }), err::kBadFileName);
    EXPECT_EQ(ErrorOf([&] { disk_->openAppend(name); }), err::kBadFileName);
    EXPECT_EQ(ErrorOf([&] { disk_->openRandom(name, 128); }), err::kBadFileName);
    EXPECT_EQ(ErrorOf([&] { disk_->remove(name); }), err::kBadFileName);
  }
  EXPECT_EQ(ReadFile(root_ / "secret"), "secret");
  EXPECT_EQ(ReadFile(root_ / "outside" / "secret"), "secret");
  for (const char* sub : {"cur", "a", "b"}) EXPECT_TRUE(fs::is_empty(root_ / sub)) << sub;
}

TEST_F(DiskNamesTest, LongestNameIsAccepted) {
  const std::string name(255, 'n');
  disk_->openOutput("A:" + name)->close();
  EXPECT_TRUE(fs::exists(root_ / "a" / name));
}

TEST_F(DiskNamesTest, MissingDriveFolderIsNotReady) {
  EXPECT_EQ(ErrorOf([&] { disk_->openInput("C:X"); }), err::kDiskNotReady);
  EXPECT_EQ(ErrorOf([&] { disk_->openOutput("C:X"); }), err::kDiskNotReady);
  EXPECT_EQ(ErrorOf([&] { disk_->openRandom("C:X", 128); }), err::kDiskNotReady);
  EXPECT_EQ(ErrorOf([&] { disk_->remove("C:X"); }), err::kDiskNotReady);
  EXPECT_EQ(ErrorOf([&] { disk_->list("C:*.*"); }), err::kDiskNotReady);
  EXPECT_FALSE(fs::exists(root_ / "missing"));
}

TEST_F(DiskNamesTest, MissingFilesAndFoldersInTheWay) {
  EXPECT_EQ(ErrorOf([&] { disk_->openInput("B:NONE.TXT"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { disk_->remove("B:NONE.TXT"); }), err::kFileNotFound);
  fs::create_directory(root_ / "b" / "folder");
  EXPECT_EQ(ErrorOf([&] { disk_->openInput("B:FOLDER"); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { disk_->openOutput("B:FOLDER"); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { disk_->remove("B:FOLDER"); }), err::kBadFileName);
  EXPECT_TRUE(fs::is_directory(root_ / "b" / "folder"));
}

TEST_F(DiskNamesTest, RemoveDeletesTheFileFoundWhateverItsCase) {
  WriteFile(root_ / "b" / "Old.txt", "x");
  disk_->remove("B:OLD.TXT");
  EXPECT_FALSE(fs::exists(root_ / "b" / "Old.txt"));
}

TEST_F(DiskNamesTest, ListGivesMatchingPlainFilesSortedWithoutCase) {
  for (const char* name : {"zeta.txt", "Alpha.TXT", "beta.txt", "notes.doc", "README"}) WriteFile(root_ / "b" / name, "");
  fs::create_directory(root_ / "b" / "dir.txt");
  WriteFile(root_ / "cur" / "other.txt", "");

  EXPECT_THAT(disk_->list("B:*.TXT"), ::testing::ElementsAre("Alpha.TXT", "beta.txt", "zeta.txt"));
  EXPECT_THAT(disk_->list("b:*.*"), ::testing::ElementsAre("Alpha.TXT", "beta.txt", "notes.doc", "README", "zeta.txt"));
  EXPECT_THAT(disk_->list("B:"), ::testing::ElementsAre("Alpha.TXT", "beta.txt", "notes.doc", "README", "zeta.txt"));
  EXPECT_THAT(disk_->list("B:*"), ::testing::ElementsAre("README"));
  EXPECT_THAT(disk_->list("*.TXT"), ::testing::ElementsAre("other.txt"));
  EXPECT_EQ(ErrorOf([&] { disk_->list("B:*.PAS"); }), err::kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { disk_->list("A:*.*"); }), err::kFileNotFound);  // empty drive
  EXPECT_EQ(ErrorOf([&] { disk_->list("B:../*.*"); }), err::kBadFileName);
}

}  // namespace
}  // namespace zarnok
