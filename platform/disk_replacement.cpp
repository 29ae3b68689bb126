// Files replaced whole: written under a temporary name in the same folder, synced, renamed over
// the old one, and the folder synced, so a full disk or a kill halfway leaves the old file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "platform/disk_files.h"
#include "platform/error.h"
#include "platform/faults.h"

namespace zarnok {

namespace fs = std::filesystem;

namespace {

constexpr char kEndOfFile = 26;

[[noreturn]] void RaiseErrno(int e, const fs::path& path) {
  RaiseError(DiskErrorFromErrno(e), path.string() + ": " + std::strerror(e));
}

// The file a name stands for: a symbolic link is followed, so the file it points at is the one
// replaced and the link stays.
fs::path ResolvedTarget(const fs::path& target) {
  char resolved[PATH_MAX];
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(target.c_str(), resolved) != nullptr)
    return fs::path(resolved);
  return target;
}

std::string RandomSuffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string s(6, 'x');
  for (char& c : s) c = kLetters[rng() % (sizeof kLetters - 1)];
  return s;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) RaiseError(DiskErrorFromErrno(errno), std::strerror(errno));
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class ReplacingTextWriter final : public TextWriter {
 public:
  ReplacingTextWriter(const fs::path& target, FaultInjector* faults) : file_(target, faults) {}
  ~ReplacingTextWriter() override = default;  // never closed: the old file stays

  void write(std::string_view bytes) override {
    if (done_) RaiseError(err::kBadFileNumber);
    try {
      WriteAll(file_.fd(), bytes);
    } catch (const PlatformError&) {
      abandoned_ = true;
      throw;
    }
  }

  void close() override {
    if (done_) return;
    done_ = true;
    if (abandoned_) {
      file_.discard();
      return;
    }
    WriteAll(file_.fd(), std::string_view(&kEndOfFile, 1));
    file_.commit();
    const int fd = file_.release();
    if (::close(fd) != 0 && errno != EINTR) RaiseError(DiskErrorFromErrno(errno));
  }

  void abandon() override { abandoned_ = true; }

 private:
  Replacement file_;
  bool abandoned_ = false;
  bool done_ = false;
};

}  // namespace

Replacement::Replacement(const fs::path& target, FaultInjector* faults)
    : target_(ResolvedTarget(target)), faults_(faults) {
  struct stat old {};
  const bool replaces = ::stat(target_.c_str(), &old) == 0;
  for (int attempt = 0; fd_ < 0; ++attempt) {
    temp_ = target_.parent_path() / ("." + target_.filename().string() + "." + RandomSuffix());
    fd_ = ::open(temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && (errno != EEXIST || attempt >= 100)) RaiseErrno(errno, target_);
  }
  if (replaces) {
    // The new file takes the old one's place with its mode and, where we may, its owner.
    [[maybe_unused]] const int owner = ::fchown(fd_, old.st_uid, old.st_gid);
    ::fchmod(fd_, old.st_mode & 07777);
  }
}

Replacement::~Replacement() { discard(); }

void Replacement::commit() {
  try {
    if (faults_ != nullptr) faults_->check("file.sync", target_.filename().string());
    if (::fsync(fd_) != 0) RaiseErrno(errno, target_);
    if (faults_ != nullptr) faults_->check("file.rename", target_.filename().string());
    if (::rename(temp_.c_str(), target_.c_str()) != 0) RaiseErrno(errno, target_);
  } catch (const PlatformError&) {
    discard();
    throw;
  }
  committed_ = true;
  SyncFolder(target_.parent_path());
}

int Replacement::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

void Replacement::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename stands; only its timing on the disk is left to the host
  ::fsync(fd);
  ::close(fd);
}

std::unique_ptr<TextWriter> MakeReplacingTextWriter(const fs::path& target, FaultInjector* faults) {
  return std::make_unique<ReplacingTextWriter>(target, faults);
}

}  // namespace zarnok
