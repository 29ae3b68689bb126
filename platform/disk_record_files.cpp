// Record files over POSIX descriptors: fixed-length records numbered from 1, read and written
// in place. Bytes past the end of the file read as zero.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "platform/disk_files.h"
#include "platform/error.h"

namespace zarnok {

namespace {

constexpr int kBadRecordNumber = 63;

[[noreturn]] void RaiseHostError(int e) { RaiseError(DiskErrorFromErrno(e), std::strerror(e)); }

class FdRandomFile final : public RandomFile {
 public:
  FdRandomFile(int fd, int record_length, bool writable)
      : fd_(fd), record_length_(record_length), writable_(writable) {}
  ~FdRandomFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FdRandomFile(const FdRandomFile&) = delete;
  FdRandomFile& operator=(const FdRandomFile&) = delete;

  std::string get(long n) override {
    const off_t at = offsetOf(n);
    const auto length = static_cast<std::size_t>(record_length_);
    if (at < window_start_ || at + static_cast<off_t>(length) > window_start_ + static_cast<off_t>(window_.size())) {
      fillWindow(at, std::max(length, kWindowSize));
    }
    // The window holds zeros past the end of the file.
    return window_.substr(static_cast<std::size_t>(at - window_start_), length);
  }

  void put(long n, std::string_view data) override {
    const off_t at = offsetOf(n);
    if (!writable_) RaiseError(err::kWriteProtected);
    dropWindow();
    std::string record(data.substr(0, static_cast<std::size_t>(record_length_)));
    record.resize(static_cast<std::size_t>(record_length_), '\0');
    std::size_t done = 0;
    while (done < record.size()) {
      const ssize_t w = ::pwrite(fd_, record.data() + done, record.size() - done, at + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) RaiseHostError(errno);
      done += static_cast<std::size_t>(w);
    }
  }

  long length() override {
    requireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) RaiseHostError(errno);
    return static_cast<long>(st.st_size);
  }

  int recordLength() const override { return record_length_; }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) RaiseHostError(errno);
  }

 private:
  // Records are read through a window of the file, so reading one after the other costs one
  // read from the host per window rather than one per record.
  void fillWindow(off_t at, std::size_t size) {
    dropWindow();
    window_.assign(size, '\0');
    std::size_t got = 0;
    while (got < size) {
      const ssize_t r = ::pread(fd_, window_.data() + got, size - got, at + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) {
        dropWindow();
        RaiseHostError(errno);
      }
      if (r == 0) break;  // the end of the file
      got += static_cast<std::size_t>(r);
    }
    window_start_ = at;
  }

  void dropWindow() {
    window_.clear();
    window_start_ = 0;
  }

  void requireOpen() const {
    if (fd_ < 0) RaiseError(err::kBadFileNumber);
  }

  // Where record n starts. Numbers below 1, or so large that the offset would not fit, are
  // bad record numbers.
  off_t offsetOf(long n) const {
    requireOpen();
    if (n < 1) RaiseError(kBadRecordNumber);
    const std::int64_t index = static_cast<std::int64_t>(n) - 1;
    const std::int64_t limit = (std::numeric_limits<off_t>::max() - record_length_) / record_length_;
    if (index > limit) RaiseError(kBadRecordNumber);
    return static_cast<off_t>(index * record_length_);
  }

  static constexpr std::size_t kWindowSize = 64 * 1024;

  int fd_;
  int record_length_;
  bool writable_;
  std::string window_;  // file bytes from window_start_, zeros past the end of the file
  off_t window_start_ = 0;
};

}  // namespace

std::unique_ptr<RandomFile> MakeFdRandomFile(int fd, int record_length, bool writable) {
  return std::make_unique<FdRandomFile>(fd, record_length, writable);
}

}  // namespace zarnok
