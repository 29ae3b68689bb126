// Disk: drive letters, file-name checks, case-insensitive lookup, opening, delete and listing.
//
// A name comes from the user or the remote, so it is checked before it touches the host: it
// can only ever name an entry directly inside its drive's folder.
#include "platform/disk.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/disk_files.h"
#include "platform/error.h"
#include "platform/faults.h"

namespace zarnok {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameLength = 255;
constexpr int kMaxRecordLength = 32767;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiUpper(x) == AsciiUpper(y); });
}

bool LessNoCase(const std::string& a, const std::string& b) {
  const auto upper_less = [](char x, char y) {
    return static_cast<unsigned char>(AsciiUpper(x)) < static_cast<unsigned char>(AsciiUpper(y));
  };
  if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), upper_less)) return true;
  if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), upper_less)) return false;
  return a < b;  // same letters: a fixed order all the same
}

struct SplitName {
  char drive = 0;  // 0: no drive given
  std::string_view file;
};

SplitName SplitDrive(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':' && IsAsciiLetter(name[0])) return {AsciiUpper(name[0]), name.substr(2)};
  return {0, name};
}

bool ForbiddenChar(unsigned char c, bool wildcards_allowed) {
  if (c < 32 || c == 127) return true;
  if (wildcards_allowed && (c == '*' || c == '?')) return false;
  return std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// Refuses anything that is not a plain name inside the folder (64).
void CheckFileName(std::string_view full, std::string_view file, bool wildcards_allowed) {
  const bool bad = file.empty() || file == "." || file == ".." || file.size() > kMaxNameLength ||
                   std::any_of(file.begin(), file.end(), [&](char c) {
                     return ForbiddenChar(static_cast<unsigned char>(c), wildcards_allowed);
                   });
  if (bad) RaiseError(err::kBadFileName, std::string(full));
}

[[noreturn]] void RaiseErrno(int e, const fs::path& path) {
  RaiseError(DiskErrorFromErrno(e), path.string() + ": " + std::strerror(e));
}

// The drive's folder; a folder that is not there is a drive that is not ready (71).
fs::path ReadyFolder(const DriveMap& drives, char drive, std::string_view name) {
  fs::path folder = drives.folderFor(drive);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) RaiseError(err::kDiskNotReady, std::string(name));
  return folder;
}

// The name an existing entry has on disk: the exact name if it is there, else the first
// (in a fixed order) whose name differs only in case.
std::optional<std::string> FindExisting(const fs::path& folder, std::string_view file) {
  std::error_code ec;
  if (fs::symlink_status(folder / file, ec).type() != fs::file_type::not_found && !ec) return std::string(file);
  std::optional<std::string> found;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string candidate = it->path().filename().string();
    if (EqualNoCase(candidate, file) && (!found || candidate < *found)) found = std::move(candidate);
  }
  return found;
}

int OpenOrRaise(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) RaiseErrno(errno, path);
  return fd;
}

// Only plain files are opened as files: a folder of that name is a bad file name. The
// descriptor was opened without blocking (so a FIFO cannot hang the program); reads and
// writes block again from here on.
int RequireFile(int fd, const fs::path& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    RaiseErrno(e, path);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

int OpenFile(const fs::path& path, int flags) { return RequireFile(OpenOrRaise(path, flags), path); }

bool IsWriteRefusal(int e) { return e == EACCES || e == EPERM || e == EROFS; }

// Opens a data file: -1 with errno set when the host refuses, and error 70 when the name holds
// something other than a regular file (a folder or a device cannot be read or written as one).
int OpenDataFile(const fs::path& path, int flags) {
  struct stat st {};
  const auto refuse = [&] { RaiseError(err::kWriteProtected, path.string() + ": not a regular file"); };
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) refuse();  // not even opened
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    refuse();
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// A folder in the data file's place is refused like a file we may not touch.
[[noreturn]] void RaiseDataFileError(int e, const fs::path& path) {
  RaiseError(e == EISDIR ? err::kWriteProtected : DiskErrorFromErrno(e), path.string() + ": " + std::strerror(e));
}

}  // namespace

void RandomFile::startAnew() { RaiseError(err::kBadFileMode); }
void RandomFile::commit() {}

fs::path DriveMap::folderFor(char drive) const {
  if (drive == 0) return current;
  const auto it = drives.find(AsciiUpper(drive));
  return it == drives.end() ? current : it->second;
}

Disk::Disk(DriveMap drives) : drives_(std::move(drives)) {}

fs::path Disk::hostPath(std::string_view name) const {
  const SplitName split = SplitDrive(name);
  CheckFileName(name, split.file, false);
  const fs::path folder = ReadyFolder(drives_, split.drive, name);
  const std::optional<std::string> existing = FindExisting(folder, split.file);
  return folder / (existing ? *existing : std::string(split.file));
}

std::unique_ptr<TextReader> Disk::openInput(std::string_view name) {
  return MakeFdTextReader(OpenFile(hostPath(name), O_RDONLY));
}

std::unique_ptr<TextWriter> Disk::openOutput(std::string_view name) {
  return MakeFdTextWriter(OpenFile(hostPath(name), O_WRONLY | O_CREAT | O_TRUNC));
}

std::unique_ptr<TextWriter> Disk::openAppend(std::string_view name) {
  const int fd = OpenFile(hostPath(name), O_RDWR | O_CREAT);
  try {
    PositionForAppend(fd);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return MakeFdTextWriter(fd);
}

std::unique_ptr<RandomFile> Disk::openRandom(std::string_view name, int record_length) {
  if (record_length < 1 || record_length > kMaxRecordLength) RaiseError(err::kIllegalFunctionCall, std::string(name));
  const fs::path path = hostPath(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd >= 0) return MakeFdRandomFile(RequireFile(fd, path), record_length, true);
  const int first_error = errno;
  if (IsWriteRefusal(first_error)) {
    // A file we may read but not change: reading works, writing raises 70.
    const int ro = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (ro >= 0) return MakeFdRandomFile(RequireFile(ro, path), record_length, false);
  }
  RaiseErrno(first_error, path);
}

std::unique_ptr<TextReader> Disk::openDataInput(std::string_view name, std::size_t max_bytes) {
  const fs::path path = hostPath(name);
  const int fd = OpenDataFile(path, O_RDONLY);
  if (fd < 0) RaiseDataFileError(errno, path);
  return MakeFdTextReader(fd, max_bytes);
}

std::unique_ptr<TextWriter> Disk::openDataOutput(std::string_view name) {
  const fs::path path = hostPath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) RaiseError(err::kWriteProtected, path.string() + ": not a regular file");
    // A file the user may not write stays as it is, though its folder would take a new one.
    if (::access(path.c_str(), W_OK) != 0) RaiseDataFileError(errno, path);
  }
  return MakeReplacingTextWriter(path, faults_);
}

std::unique_ptr<RandomFile> Disk::openDataRandom(std::string_view name, int record_length) {
  if (record_length < 1 || record_length > kMaxRecordLength) RaiseError(err::kIllegalFunctionCall, std::string(name));
  const fs::path path = hostPath(name);
  const int fd = OpenDataFile(path, O_RDWR | O_CREAT);
  if (fd >= 0) return MakeDataRandomFile(fd, record_length, true, path, faults_);
  const int first_error = errno;
  if (IsWriteRefusal(first_error)) {  // as openRandom: a file we may read but not change still reads
    const int ro = OpenDataFile(path, O_RDONLY);
    if (ro >= 0) return MakeDataRandomFile(ro, record_length, false, path, faults_);
  }
  RaiseDataFileError(first_error, path);
}

bool Disk::exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(fs::symlink_status(hostPath(name), ec));
}

std::string Disk::keepAside(std::string_view name, std::string_view suffix) {
  constexpr int kMostKept = 999;
  const fs::path source = hostPath(name);
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) {
    if (errno == ENOENT) return {};
    RaiseErrno(errno, source);
  }
  if (st.st_size == 0) {
    if (::unlink(source.c_str()) != 0) RaiseErrno(errno, source);
    return {};
  }
  const SplitName split = SplitDrive(name);
  const std::string prefix = split.drive == 0 ? std::string() : std::string{split.drive, ':'};
  const std::string base = source.filename().string() + std::string(suffix);
  for (int n = 0; n <= kMostKept; ++n) {
    const std::string kept = prefix + base + (n == 0 ? std::string() : "." + std::to_string(n));
    const fs::path target = hostPath(kept);  // found in any case, so a name taken in another case counts
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
      if (errno == EEXIST) continue;
      // A file system without the no-replace rename: the name is looked at first.
      if (errno != EINVAL && errno != ENOSYS) RaiseErrno(errno, source);
      std::error_code ec;
      if (fs::exists(fs::symlink_status(target, ec))) continue;
      if (::rename(source.c_str(), target.c_str()) != 0) RaiseErrno(errno, source);
    }
    SyncFolder(source.parent_path());
    return kept;
  }
  RaiseError(err::kTooManyFiles, source.string() + ": " + std::to_string(kMostKept + 1) + " copies kept already");
}

void Disk::rename(std::string_view from, std::string_view to) {
  const fs::path source = hostPath(from);
  const fs::path target = hostPath(to);
  if (faults_ != nullptr) faults_->check("file.rename", from);
  // What takes the name of another file is on the disk before it does.
  if (const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); fd >= 0) {
    const int synced = ::fsync(fd);
    const int e = errno;
    ::close(fd);
    if (synced != 0) RaiseErrno(e, source);
  }
  if (::rename(source.c_str(), target.c_str()) != 0) RaiseErrno(errno, source);
  SyncFolder(target.parent_path());
}

void Disk::remove(std::string_view name) {
  const fs::path path = hostPath(name);
  if (::unlink(path.c_str()) != 0) RaiseErrno(errno, path);
}

std::optional<FileFacts> Disk::facts(std::string_view name) const {
  const fs::path path = hostPath(name);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    RaiseErrno(errno, path);
  }
  return FileFacts{S_ISREG(st.st_mode), static_cast<std::int64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtime)};
}

void Disk::setModified(std::string_view name, std::int64_t seconds) {
  const fs::path path = hostPath(name);
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) RaiseErrno(errno, path);
}

std::vector<std::string> Disk::list(std::string_view pattern) {
  const SplitName split = SplitDrive(pattern);
  const std::string_view file_pattern = split.file.empty() ? std::string_view("*.*") : split.file;
  CheckFileName(pattern, file_pattern, true);
  const fs::path folder = ReadyFolder(drives_, split.drive, pattern);

  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code type_ec;
    if (!it->is_regular_file(type_ec)) continue;
    std::string name = it->path().filename().string();
    if (MatchesFilePattern(file_pattern, name)) names.push_back(std::move(name));
  }
  if (ec) RaiseErrno(ec.value(), folder);
  if (names.empty()) RaiseError(err::kFileNotFound, std::string(pattern));
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

}  // namespace zarnok
