// Text files over POSIX descriptors: a buffered reader of lines and comma-separated items that
// stops at the end-of-file byte 26, and a writer that writes through and ends the file with
// that byte.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/disk_files.h"
#include "platform/error.h"

namespace zarnok {

namespace {

constexpr char kEndOfFile = 26;
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void RaiseHostError(int e) { RaiseError(DiskErrorFromErrno(e), std::strerror(e)); }

class FdTextReader final : public TextReader {
 public:
  FdTextReader(int fd, std::size_t max_bytes) : fd_(fd), buffer_(kBufferSize), left_(max_bytes) {}
  ~FdTextReader() override { ::close(fd_); }
  FdTextReader(const FdTextReader&) = delete;
  FdTextReader& operator=(const FdTextReader&) = delete;

  std::string readLine() override {
    requireData();
    std::string line;
    for (int c = peek(); c >= 0; c = peek()) {
      if (c == '\r' || c == '\n') {
        skipLineEnd();
        break;
      }
      if (line.size() == kMaxText) break;  // the rest comes as the next line
      line.push_back(static_cast<char>(c));
      ++pos_;
    }
    return line;
  }

  std::string readItem() override {
    requireData();
    while (peek() == ' ') ++pos_;
    return peek() == '"' ? quotedItem() : plainItem();
  }

  bool atEnd() override { return peek() < 0; }

 private:
  // The next byte, or -1 at the end of the data (the host's end of file or a byte 26).
  int peek() {
    if (ended_) return -1;
    if (pos_ == length_ && !fill()) {
      ended_ = true;
      return -1;
    }
    const char c = buffer_[pos_];
    if (c == kEndOfFile) {
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(c);
  }

  bool fill() {
    for (;;) {
      const ssize_t n = ::read(fd_, buffer_.data(), std::min(buffer_.size(), left_));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) RaiseHostError(errno);
      pos_ = 0;
      length_ = static_cast<std::size_t>(n);
      left_ -= length_;
      return n > 0;
    }
  }

  void requireData() {
    if (atEnd()) RaiseError(err::kInputPastEnd);
  }

  // At a CR or LF: takes CR LF, CR or LF.
  void skipLineEnd() {
    const int c = peek();
    ++pos_;
    if (c == '\r' && peek() == '\n') ++pos_;
  }

  std::string quotedItem() {
    ++pos_;  // the opening quote
    std::string item;
    bool closed = false;
    for (int c = peek(); c >= 0; c = peek()) {
      ++pos_;
      if (c == '"') {
        closed = true;
        break;
      }
      if (item.size() < kMaxText) item.push_back(static_cast<char>(c));
    }
    if (closed) skipPastSeparator();
    return item;
  }

  // Whatever follows a closing quote is dropped up to and including the next comma or line end.
  void skipPastSeparator() {
    for (int c = peek(); c >= 0; c = peek()) {
      if (c == '\r' || c == '\n') {
        skipLineEnd();
        return;
      }
      ++pos_;
      if (c == ',') return;
    }
  }

  std::string plainItem() {
    std::string item;
    for (int c = peek(); c >= 0; c = peek()) {
      if (c == '\r' || c == '\n') {
        skipLineEnd();
        break;
      }
      ++pos_;
      if (c == ',') break;
      if (item.size() < kMaxText) item.push_back(static_cast<char>(c));
    }
    while (!item.empty() && item.back() == ' ') item.pop_back();
    return item;
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t length_ = 0;
  std::size_t left_;  // bytes still to be read before the file counts as ended
  bool ended_ = false;
};

// Writes go to the file at once, each in one write() (the host may take it in pieces), so what
// the program wrote is on the disk when it is killed, and a full disk is seen at the write.
class FdTextWriter final : public TextWriter {
 public:
  explicit FdTextWriter(int fd) : fd_(fd) {}
  ~FdTextWriter() override {
    if (closed_) return;
    try {
      close();
    } catch (const PlatformError&) {
      // Nobody is left to tell; close() is where failures are reported.
    }
  }
  FdTextWriter(const FdTextWriter&) = delete;
  FdTextWriter& operator=(const FdTextWriter&) = delete;

  void write(std::string_view bytes) override {
    if (closed_) RaiseError(err::kBadFileNumber);
    try {
      writeAll(bytes);
    } catch (const PlatformError&) {
      failed_ = true;
      throw;
    }
  }

  // After a failed write (a full disk) the file keeps what reached it: closing does not try to
  // add the end-of-file byte, which would fail again.
  void close() override {
    if (closed_) return;
    closed_ = true;
    int failure = 0;
    try {
      if (!failed_) writeAll(std::string_view(&kEndOfFile, 1));
    } catch (const PlatformError& e) {
      failure = e.number();
    }
    if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = DiskErrorFromErrno(errno);
    if (failure != 0) RaiseError(failure);
  }

 private:
  void writeAll(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) RaiseHostError(errno);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }

  int fd_;
  bool closed_ = false;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<TextReader> MakeFdTextReader(int fd, std::size_t max_bytes) {
  return std::make_unique<FdTextReader>(fd, max_bytes);
}

std::unique_ptr<TextWriter> MakeFdTextWriter(int fd) { return std::make_unique<FdTextWriter>(fd); }

void PositionForAppend(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseHostError(errno);
  off_t resume = st.st_size;
  // Only the end-of-file byte closing left as the file's last byte goes: a byte 26 that came
  // with received text earlier in the file is part of the text.
  if (resume > 0) {
    char last = 0;
    ssize_t n;
    while ((n = ::pread(fd, &last, 1, resume - 1)) < 0 && errno == EINTR) {
    }
    if (n < 0) RaiseHostError(errno);
    if (n == 1 && last == kEndOfFile) {
      resume -= 1;
      if (::ftruncate(fd, resume) != 0) RaiseHostError(errno);
    }
  }
  if (::lseek(fd, resume, SEEK_SET) < 0) RaiseHostError(errno);
}

}  // namespace zarnok
