#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/disk.h"
#include "platform/error.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

std::string Zeros(std::size_t n) { return std::string(n, '\0'); }

class RecordFilesTest : public ::testing::Test {
 protected:
  RecordFilesTest() {
    DriveMap map;
    map.current = dir_;
    disk_ = std::make_unique<Disk>(map);
  }

  ScratchFolder scratch_{"records"};
  fs::path dir_ = scratch_.path();
  std::unique_ptr<Disk> disk_;
};

TEST_F(RecordFilesTest, ReadsPastTheEndGiveZeros) {
  std::ofstream(dir_ / "SHORT.DAT", std::ios::binary) << std::string(200, 'r');
  auto file = disk_->openRandom("SHORT.DAT", 128);
  EXPECT_EQ(file->recordLength(), 128);
  EXPECT_EQ(file->length(), 200);
  EXPECT_EQ(file->get(1), std::string(128, 'r'));
  EXPECT_EQ(file->get(2), std::string(72, 'r') + Zeros(56));  // cut short by the end
  EXPECT_EQ(file->get(3), Zeros(128));
  EXPECT_EQ(file->get(1'000'000), Zeros(128));
  EXPECT_EQ(file->length(), 200);  // reading does not grow the file
}

TEST_F(RecordFilesTest, PutWritesWholeRecordsAndExtendsTheFile) {
  auto file = disk_->openRandom("KEYS.DAT", 128);  // created when missing
  EXPECT_EQ(file->length(), 0);
  file->put(3, "abc");
  EXPECT_EQ(file->length(), 3 * 128);
  EXPECT_EQ(file->get(3), "abc" + Zeros(125));
  EXPECT_EQ(file->get(1), Zeros(128));  // the gap reads as zeros
  file->put(1, std::string(200, 'L'));  // longer data is cut to the record
  file->put(2, std::string("\0\x01 two", 6));
  file->close();

  auto again = disk_->openRandom("KEYS.DAT", 128);
  EXPECT_EQ(again->length(), 3 * 128);
  EXPECT_EQ(again->get(1), std::string(128, 'L'));
  EXPECT_EQ(again->get(2), std::string("\0\x01 two", 6) + Zeros(122));
  EXPECT_EQ(again->get(3), "abc" + Zeros(125));
}

TEST_F(RecordFilesTest, RecordsReadOneAfterTheOtherMatchTheFileAcrossReadWindowsAndWrites) {
  std::string data(200'000, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 7);
  std::ofstream(dir_ / "BIG.DAT", std::ios::binary) << data;
  for (const int length : {128, 100, 32767}) {
    auto file = disk_->openRandom("BIG.DAT", length);
    const long records = static_cast<long>(data.size() / static_cast<std::size_t>(length)) + 2;
    for (long n = 1; n <= records; ++n) {
      std::string expected = data.substr(std::min(data.size(), static_cast<std::size_t>((n - 1) * length)), length);
      expected.resize(static_cast<std::size_t>(length), '\0');
      ASSERT_EQ(file->get(n), expected) << "length " << length << " record " << n;
    }
    EXPECT_EQ(file->get(1), data.substr(0, static_cast<std::size_t>(length)));  // back to the start
  }
  // A record written is read back as written, also where a read went before.
  auto file = disk_->openRandom("BIG.DAT", 128);
  EXPECT_EQ(file->get(5), data.substr(512, 128));
  file->put(5, "new");
  file->put(2000, "far");
  EXPECT_EQ(file->get(5), "new" + Zeros(125));
  EXPECT_EQ(file->get(6), data.substr(640, 128));
  EXPECT_EQ(file->get(2000), "far" + Zeros(125));
}

TEST_F(RecordFilesTest, OtherRecordLengths) {
  auto file = disk_->openRandom("SMALL.DAT", 10);
  file->put(2, "0123456789xyz");
  EXPECT_EQ(file->length(), 20);
  EXPECT_EQ(file->get(2), "0123456789");
  EXPECT_EQ(ErrorOf([&] { disk_->openRandom("BAD.DAT", 0); }), err::kIllegalFunctionCall);
}

TEST_F(RecordFilesTest, BadRecordNumbers) {
  auto file = disk_->openRandom("R.DAT", 128);
  for (long n : {0L, -1L, LONG_MIN, LONG_MAX}) {
    EXPECT_EQ(ErrorOf([&] { file->get(n); }), 63) << n;
    EXPECT_EQ(ErrorOf([&] { file->put(n, "x"); }), 63) << n;
  }
  EXPECT_EQ(file->length(), 0);
}

// Makes a file immutable, so that even root may not change it.
class ImmutableFile {
 public:
  explicit ImmutableFile(const fs::path& path) : path_(path) { ok_ = setFlag(true); }
  ~ImmutableFile() {
    if (ok_) setFlag(false);
  }
  bool ok() const { return ok_; }

 private:
  bool setFlag(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  fs::path path_;
  bool ok_ = false;
};

TEST_F(RecordFilesTest, WriteProtectedFile) {
  std::ofstream(dir_ / "RO.DAT", std::ios::binary) << std::string(128, 'k');
  const ImmutableFile guard(dir_ / "RO.DAT");
  if (!guard.ok()) GTEST_SKIP() << "cannot make a file read-only here (needs root on ext2/3/4, xfs or btrfs)";

  auto file = disk_->openRandom("RO.DAT", 128);  // still opens, for reading
  EXPECT_EQ(file->get(1), std::string(128, 'k'));
  EXPECT_EQ(ErrorOf([&] { file->put(1, "x"); }), err::kWriteProtected);
  EXPECT_EQ(ErrorOf([&] { disk_->openOutput("RO.DAT"); }), err::kWriteProtected);
  EXPECT_EQ(ErrorOf([&] { disk_->openAppend("RO.DAT"); }), err::kWriteProtected);
  EXPECT_EQ(ErrorOf([&] { disk_->remove("RO.DAT"); }), err::kWriteProtected);
  EXPECT_EQ(disk_->openInput("RO.DAT")->readLine(), std::string(128, 'k'));
}

}  // namespace
}  // namespace zarnok
