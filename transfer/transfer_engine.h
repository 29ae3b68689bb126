// What the protocol engines (ZMODEM, YMODEM, YMODEM-G, XMODEM-CRC, XMODEM-1K, both ways) work
// with and tell: the serial port and a file channel of the platform, a report that shows the
// user what goes on and says when the user wants to stop, and the outcome of each file and of
// the whole transfer.
//
// Engines never spin: every wait blocks in the platform's wait core until a byte, a key or a
// deadline. Platform errors (a full disk, a line fault) leave an engine by exception; the
// engine then still knows where it was, so it can be abandoned (the remote told to stop, the
// file closed as it is) or, after a line fault, run again from where it stood.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/events.h"

namespace zarnok {

enum class Protocol { Zmodem, Ymodem, YmodemG, XmodemCrc, Xmodem1k };
// "ZMODEM", "YMODEM", "YMODEM-G", "XMODEM-CRC", "XMODEM-1K".
std::string_view ProtocolName(Protocol protocol);
// YMODEM and ZMODEM send names with the files: their receive takes a drive, not a name.
bool IsBatchProtocol(Protocol protocol);

struct TransferLink {
  Channels& channels;
  Events& events;
  Clock& clock;
  int serial;  // the channel of the serial port
  int file;    // the channel a file is opened on (closed between files)
};

// How one file went.
struct FileResult {
  enum class Kind { Done, Skipped, Failed };
  Kind kind = Kind::Done;
  std::string name;         // as on our disk (a received file: the name it was stored under)
  std::uint64_t bytes = 0;  // what went over the line for it (after a resume, only the rest)
  std::uint64_t size = 0;   // the file's length at the end
  Nanos elapsed = 0;
  std::string reason;       // why it was skipped or failed
};

// How a whole transfer ended.
struct TransferOutcome {
  enum class Kind {
    Completed,          // every file was dealt with (done or skipped)
    CancelledByUser,    // a cancel key: the remote was told to stop
    CancelledByRemote,  // the remote sent its cancel
    Failed,             // the protocol gave up (no answer, too many errors, out of step)
  };
  Kind kind = Kind::Completed;
  std::string reason;  // for Failed
  std::vector<FileResult> files;
};

// What a transfer shows while it runs, and how the user stops it.
class TransferReport {
 public:
  virtual ~TransferReport() = default;
  // A file begins: its name on our disk, its length when known, and where its data begin
  // (not 0 when a file is resumed).
  virtual void fileBegins(std::string_view name, std::optional<std::uint64_t> total, std::uint64_t start) = 0;
  // The bytes of the file so far (its start included). Called after every block; the report
  // decides how often it shows it.
  virtual void progress(std::uint64_t bytes) = 0;
  virtual void fileEnds(const FileResult& result) = 0;
  // A line for the user: a retry, a resume, a free name.
  virtual void note(std::string_view text) = 0;
  // Looks at the keyboard without waiting: true when the user asked to stop (other keys are
  // dropped).
  virtual bool cancelRequested() = 0;
};

// The line as the engines use it: reads that wait in the wait core for a byte, a key or a
// deadline, writes, and the cancel sequence.
class TransferLine {
 public:
  TransferLine(const TransferLink& link, TransferReport& report) : link_(link), report_(report) {}

  // What has arrived, waiting until something does, a cancel key is pressed or the deadline
  // passes ("" then; cancelled() tells which).
  std::string_view read(Nanos deadline);
  // What has arrived, without waiting.
  std::string_view poll();
  void write(std::string_view bytes);
  void writeByte(char byte) { write(std::string_view(&byte, 1)); }
  // Drops what arrives until the line has been quiet for `quiet` (or a cancel key), for at
  // most `limit`.
  void purge(Nanos quiet, Nanos limit = kForever);
  // Eight CAN, which stop any of the protocols, and eight backspaces, which take them back
  // off a command line the remote may have returned to; then what the remote still had on its
  // way is dropped, so it does not show as text.
  void sendCancel();
  bool cancelled() const { return cancelled_; }
  Nanos now() { return link_.clock.now(); }
  const TransferLink& link() const { return link_; }

 private:
  void checkKeys(bool key_waiting);

  TransferLink link_;  // a copy: it is only references and numbers
  TransferReport& report_;
  std::string buffer_;
  bool cancelled_ = false;
  Nanos keys_looked_at_ = 0;
};

}  // namespace zarnok
