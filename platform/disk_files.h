// The host file objects behind Disk: text readers and writers and record files over POSIX
// descriptors. Each takes ownership of the descriptor it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/disk.h"

namespace zarnok {

class FaultInjector;

// Reads at most `max_bytes` of the file: past them it reads as ended.
std::unique_ptr<TextReader> MakeFdTextReader(int fd, std::size_t max_bytes = SIZE_MAX);
// The descriptor is positioned where writing starts. Every write goes to the file at once.
std::unique_ptr<TextWriter> MakeFdTextWriter(int fd);
// Moves the descriptor of a file opened read/write to where an append resumes: in front of
// the end-of-file byte 26 when it is the file's last byte (the file is cut there), else the end.
void PositionForAppend(int fd);
// `writable` false: the file could only be opened for reading; put() raises 70.
std::unique_ptr<RandomFile> MakeFdRandomFile(int fd, int record_length, bool writable);

// A file that is written whole beside the one it replaces, under a temporary name in the same
// folder, and takes that one's place only once all of it is on the disk: until commit the old
// file stays as it was, whatever happens to the program or the disk meanwhile.
class Replacement {
 public:
  // Creates the new, empty file (with the mode of the file it replaces, if there is one).
  // `faults` (may be null) is checked in with as "file.sync" and "file.rename" at commit.
  Replacement(const std::filesystem::path& target, FaultInjector* faults);
  // A replacement that was not committed is removed.
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  int fd() const { return fd_; }
  // The data to the disk, the new file renamed over the old one, the folder to the disk. The
  // descriptor stays open (it is now the file's). On failure the new file is removed and the
  // old one kept; the error is raised.
  void commit();
  // Gives the descriptor to the caller (after commit).
  int release();
  // Removes the new file; the old one stays.
  void discard();

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  FaultInjector* faults_;
  int fd_ = -1;
  bool committed_ = false;
};

// A text file written as a replacement: closing it commits it, after the end-of-file byte.
// abandon() (a write failed) makes close() discard it instead.
std::unique_ptr<TextWriter> MakeReplacingTextWriter(const std::filesystem::path& target, FaultInjector* faults);
// A record file of the program's own: every record written reaches the disk before put()
// returns, and startAnew()/commit() rewrite it whole as a replacement of `path`.
std::unique_ptr<RandomFile> MakeDataRandomFile(int fd, int record_length, bool writable,
                                               const std::filesystem::path& path, FaultInjector* faults);

// Brings the folder's entries (a rename, a new file) to the disk.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace zarnok
