// Record files over POSIX descriptors: fixed-length records numbered from 1, read and written
// in place. Bytes past the end of the file read as zero.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/disk_files.h"
#include "platform/error.h"

namespace zarnok {

namespace {

constexpr int kBadRecordNumber = 63;

[[noreturn]] void RaiseHostError(int e) { RaiseError(DiskErrorFromErrno(e)); }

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
    std::string record(static_cast<std::size_t>(record_length_), '\0');
    std::size_t got = 0;
    while (got < record.size()) {
      const ssize_t r = ::pread(fd_, record.data() + got, record.size() - got, at + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) RaiseHostError(errno);
      if (r == 0) break;  // past the end: the rest stays zero
      got += static_cast<std::size_t>(r);
    }
    return record;
  }

  void put(long n, std::string_view data) override {
    const off_t at = offsetOf(n);
    if (!writable_) RaiseError(err::kWriteProtected);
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

  int fd_;
  int record_length_;
  bool writable_;
};

}  // namespace

std::unique_ptr<RandomFile> MakeFdRandomFile(int fd, int record_length, bool writable) {
  return std::make_unique<FdRandomFile>(fd, record_length, writable);
}

}  // namespace zarnok
