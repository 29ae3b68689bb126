// Disk files on host folders: drive letters, names, text files, 128-byte-record files, delete
// and the list of names matching a pattern.
//
// Names: an optional drive prefix ("B:"), then a file name (long names allowed). Existing files
// are found case-insensitively. Path separators and wildcards in a name are refused (64).
// Text files: lines end with CR LF; every write reaches the file at once; closing a file that was
// written or appended adds one byte 26; appending resumes in front of that byte when it is the
// file's last (a byte 26 that came with the text is kept).
// Host failures raise the program's numbers (DiskErrorFromErrno).
#pragma once

#include <filesystem>
#include <map>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

struct DriveMap {
  std::filesystem::path current = ".";              // names without a drive
  std::map<char, std::filesystem::path> drives;     // 'A'-'Z'; a missing letter is `current`
  std::filesystem::path folderFor(char drive) const;
};

class TextReader {
 public:
  virtual ~TextReader() = default;
  // The next line without its end (CR LF, CR or LF). Raises 62 at the end of the file.
  virtual std::string readLine() = 0;
  // The next comma-separated item: leading spaces skipped; a quoted item runs to its closing
  // quote (commas, CR and LF inside kept); an unquoted item runs to the next comma or line end
  // with trailing spaces dropped. At most 255 characters. Raises 62 at the end of the file.
  virtual std::string readItem() = 0;
  // True at the end of the data or at a byte 26.
  virtual bool atEnd() = 0;
};

class TextWriter {
 public:
  virtual ~TextWriter() = default;
  // One write to the file of all the bytes. Raises on failure (61 disk full, ...).
  virtual void write(std::string_view bytes) = 0;
  // Adds the byte 26 and closes. Raises on failure (61 disk full, ...).
  virtual void close() = 0;
  // A write failed: a file that replaces another is not to take its place (close() then only
  // removes it). Other files keep what reached them (after a write the host refused, close()
  // adds no end-of-file byte).
  virtual void abandon() {}
};

class RandomFile {
 public:
  virtual ~RandomFile() = default;
  // Record n (from 1) of `record_length` bytes; bytes past the end of the file read as zero.
  virtual std::string get(long n) = 0;
  // Writes record n (padded or cut to the record length); past the end extends the file.
  virtual void put(long n, std::string_view data) = 0;
  virtual long length() = 0;
  virtual int recordLength() const = 0;
  // Bytes at a byte offset, for files that are not made of records (the files of a protocol
  // transfer): up to `n` bytes, fewer at the end of the file; writing past the end extends it.
  virtual std::string readAt(std::int64_t offset, std::size_t n) = 0;
  virtual void writeAt(std::int64_t offset, std::string_view data) = 0;
  virtual void close() = 0;
  // Rewriting the file whole (the program's own data files only; others raise 54): from
  // startAnew() on, records go to a new, empty file beside the old one, which it replaces at
  // commit(). Closing before commit() leaves the old file as it was.
  virtual void startAnew();
  virtual void commit();
};

// What the disk knows of an entry: whether it is a regular file, its length and the time of
// its last change.
struct FileFacts {
  bool regular = true;
  std::int64_t length = 0;
  std::int64_t modified = 0;  // seconds since 1970 UTC
};
class FaultInjector;

class Disk {
 public:
  explicit Disk(DriveMap drives);
  const DriveMap& drives() const { return drives_; }
  // Where the steps inside the disk service (a sync, a rename) check in (the simulation's
  // fault injection); none by default.
  void setFaults(FaultInjector* faults) { faults_ = faults; }

  std::unique_ptr<TextReader> openInput(std::string_view name);   // 53 when missing
  std::unique_ptr<TextWriter> openOutput(std::string_view name);  // created or truncated
  std::unique_ptr<TextWriter> openAppend(std::string_view name);  // created when missing
  std::unique_ptr<RandomFile> openRandom(std::string_view name, int record_length);
  void remove(std::string_view name);                            // 53 when missing
  // An entry of that name (found in any case) is in its drive's folder.
  bool exists(std::string_view name) const;
  // Keeps a file that is about to be replaced (a damaged data file) beside its replacement:
  // renames `name` to `name` + `suffix`, or, when that name is taken, to the first free one of
  // `name` + `suffix` + ".1", ".2", ...: an earlier one is never replaced. Returns the new name;
  // "" when there was nothing to keep (no such file, or an empty one, which is removed).
  std::string keepAside(std::string_view name, std::string_view suffix);
  // What is known of the entry of that name; nullopt when there is none.
  std::optional<FileFacts> facts(std::string_view name) const;
  // Gives a file the time of its last change (seconds since 1970 UTC).
  void setModified(std::string_view name, std::int64_t seconds);

  // The program's own data files (settings, dialing directory, function keys). Only a regular
  // file is used: anything else of that name (a folder, a device, a pipe) is a file that cannot
  // be read or written (70). A text file reads as ending after `max_bytes`, the most a valid
  // one can hold, so a longer one shows as damaged.
  std::unique_ptr<TextReader> openDataInput(std::string_view name, std::size_t max_bytes);  // 53 when missing
  // Written as a replacement: the new text goes to a temporary file beside the old one and takes
  // its place (synced, renamed, the folder synced) when the writer is closed. A failed write, a
  // full disk or a kill before then leaves the old file whole.
  std::unique_ptr<TextWriter> openDataOutput(std::string_view name);
  // Every record written reaches the disk before put() returns; startAnew()/commit() rewrite
  // the file whole as a replacement.
  std::unique_ptr<RandomFile> openDataRandom(std::string_view name, int record_length);
  // Gives file `from` the name `to`, replacing a file of that name (both in their drives'
  // folders, which must be the same), once `from` is on the disk. 53 when `from` is missing.
  void rename(std::string_view from, std::string_view to);
  // Names (as on disk, without folder) matching a pattern such as "B:*.TXT", sorted.
  // Raises 53 when none match.
  std::vector<std::string> list(std::string_view pattern);

  // The host path a name stands for: an existing file found case-insensitively, otherwise the
  // name as given in the drive's folder. Raises 64 for a bad name.
  std::filesystem::path hostPath(std::string_view name) const;

 private:
  DriveMap drives_;
  FaultInjector* faults_ = nullptr;
};

// The old disk system's matching of "?" and "*" (name and extension matched separately;
// "*" fills the rest of its part; "?" matches one character or the end of the part).
// Case-insensitive.
bool MatchesFilePattern(std::string_view pattern, std::string_view name);

}  // namespace zarnok
