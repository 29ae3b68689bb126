// Text files over POSIX descriptors: a buffered reader of lines and comma-separated items that
// stops at the end-of-file byte 26, and a buffered writer that ends the file with that byte.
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
constexpr off_t kAppendWindow = 128;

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

class FdTextWriter final : public TextWriter {
 public:
  explicit FdTextWriter(int fd) : fd_(fd) { pending_.reserve(kBufferSize); }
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
    pending_.append(bytes);
    if (pending_.size() >= kBufferSize) flush();
  }

  void close() override {
    if (closed_) return;
    closed_ = true;
    pending_.push_back(kEndOfFile);
    int failure = 0;
    try {
      flush();
    } catch (const PlatformError& e) {
      failure = e.number();
    }
    if (::close(fd_) != 0 && failure == 0 && errno != EINTR) failure = DiskErrorFromErrno(errno);
    if (failure != 0) RaiseError(failure);
  }

 private:
  // Writes what is buffered. On failure the buffered bytes are dropped (they cannot be
  // written) and the error is raised.
  void flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
      const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        const int e = errno;
        pending_.clear();
        RaiseHostError(e);
      }
      done += static_cast<std::size_t>(n);
    }
    pending_.clear();
  }

  int fd_;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<TextReader> MakeFdTextReader(int fd, std::size_t max_bytes) {
  return std::make_unique<FdTextReader>(fd, max_bytes);
}

std::unique_ptr<TextWriter> MakeFdTextWriter(int fd) { return std::make_unique<FdTextWriter>(fd); }

void PositionForAppend(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) RaiseHostError(errno);
  const off_t size = st.st_size;
  const off_t window = std::min<off_t>(size, kAppendWindow);
  char tail[kAppendWindow];
  ssize_t got = 0;
  while (got < window) {
    const ssize_t n = ::pread(fd, tail + got, static_cast<std::size_t>(window - got), size - window + got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseHostError(errno);
    if (n == 0) break;
    got += n;
  }
  off_t resume = size;
  const char* mark = std::find(tail, tail + got, kEndOfFile);
  if (mark != tail + got) {
    resume = size - window + (mark - tail);
    if (::ftruncate(fd, resume) != 0) RaiseHostError(errno);
  }
  if (::lseek(fd, resume, SEEK_SET) < 0) RaiseHostError(errno);
}

}  // namespace zarnok
