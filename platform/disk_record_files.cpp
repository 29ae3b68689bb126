// Record files over POSIX descriptors: fixed-length records numbered from 1, read and written
// in place. Bytes past the end of the file read as zero. The program's own data files also
// sync every record they write, and can be rewritten whole as a replacement.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/disk_files.h"
#include "platform/error.h"

namespace zarnok {

namespace {

constexpr int kBadRecordNumber = 63;

[[noreturn]] void RaiseHostError(int e) { RaiseError(DiskErrorFromErrno(e), std::strerror(e)); }

// What a data file has besides a plain record file.
struct DataFile {
  std::filesystem::path path;
  FaultInjector* faults = nullptr;
  std::unique_ptr<Replacement> anew;  // between startAnew() and commit()
};

class FdRandomFile final : public RandomFile {
 public:
  FdRandomFile(int fd, int record_length, bool writable, std::optional<DataFile> data = std::nullopt)
      : fd_(fd), record_length_(record_length), writable_(writable), data_(std::move(data)) {}
  ~FdRandomFile() override {
    if (data_ && data_->anew) {
      data_->anew.reset();  // closes and removes the new file
      fd_ = -1;
    }
    if (fd_ >= 0) ::close(fd_);
    if (old_fd_ >= 0) ::close(old_fd_);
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
    writeAll(at, record);
    // A record of a data file is on the disk before the screen can say it is saved; while the
    // file is rewritten whole, the commit syncs it all at once.
    if (data_ && !data_->anew && ::fdatasync(fd_) != 0) RaiseHostError(errno);
  }

  void startAnew() override {
    requireOpen();
    if (!data_) RaiseError(err::kBadFileMode);
    if (!writable_) RaiseError(err::kWriteProtected);
    if (data_->anew) return;
    dropWindow();
    data_->anew = std::make_unique<Replacement>(data_->path, data_->faults);
    old_fd_ = std::exchange(fd_, data_->anew->fd());
  }

  void commit() override {
    requireOpen();
    if (!data_ || !data_->anew) return;
    data_->anew->commit();
    fd_ = data_->anew->release();
    data_->anew.reset();
    ::close(std::exchange(old_fd_, -1));
  }

  long length() override {
    requireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0) RaiseHostError(errno);
    return static_cast<long>(st.st_size);
  }

  int recordLength() const override { return record_length_; }

  std::string readAt(std::int64_t offset, std::size_t n) override {
    requireOpen();
    if (offset < 0) RaiseError(kBadRecordNumber);
    dropWindow();
    std::string out(n, '\0');
    std::size_t got = 0;
    while (got < n) {
      const ssize_t r = ::pread(fd_, out.data() + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) RaiseHostError(errno);
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    out.resize(got);
    return out;
  }

  void writeAt(std::int64_t offset, std::string_view data) override {
    requireOpen();
    if (offset < 0) RaiseError(kBadRecordNumber);
    if (!writable_) RaiseError(err::kWriteProtected);
    dropWindow();
    writeAll(static_cast<off_t>(offset), data);
  }

  void close() override {
    if (fd_ < 0) return;
    if (data_ && data_->anew) {
      // Never committed: the new file goes, the old one stays as it was.
      fd_ = -1;
      data_->anew.reset();
      ::close(std::exchange(old_fd_, -1));
      return;
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) RaiseHostError(errno);
  }

 private:
  void writeAll(off_t at, std::string_view data) {
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t w = ::pwrite(fd_, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) RaiseHostError(errno);
      done += static_cast<std::size_t>(w);
    }
  }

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
  int old_fd_ = -1;  // the file being replaced, between startAnew() and commit()
  int record_length_;
  bool writable_;
  std::optional<DataFile> data_;
  std::string window_;  // file bytes from window_start_, zeros past the end of the file
  off_t window_start_ = 0;
};

}  // namespace

std::unique_ptr<RandomFile> MakeFdRandomFile(int fd, int record_length, bool writable) {
  return std::make_unique<FdRandomFile>(fd, record_length, writable);
}

std::unique_ptr<RandomFile> MakeDataRandomFile(int fd, int record_length, bool writable,
                                               const std::filesystem::path& path, FaultInjector* faults) {
  return std::make_unique<FdRandomFile>(fd, record_length, writable, DataFile{path, faults, nullptr});
}

}  // namespace zarnok
