// The program's three numbered channels, each holding an open device or file: the serial port,
// a printer, a text file (input, output, append) or a record file. An operation on a channel
// that is not open raises 52; one that does not suit what is open raises 54.
// Every operation checks in with the fault injector under the names listed in faults.h.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/disk.h"
#include "platform/printer.h"
#include "platform/serial.h"

namespace zarnok {

class FaultInjector;

class Channels {
 public:
  static constexpr int kCount = 3;

  Channels(SerialPort& serial, Printers& printers, Disk& disk, FaultInjector& faults);
  ~Channels();

  // Opening. A channel already open raises 55.
  void openSerial(int ch, std::string_view open_string);
  // The serial port on `ch` closed and opened again at once with `open_string` (opened when
  // the channel is closed). A line that can keep its connection across keeps it; the others
  // hang up as close() does. On failure the channel is closed.
  void reopenSerial(int ch, std::string_view open_string);
  // "LPT1:".."LPT3:" open that printer; any other name opens a disk file for output, written as
  // a printout.
  void openPrinter(int ch, std::string_view name);
  void openInput(int ch, std::string_view file_name);
  void openOutput(int ch, std::string_view file_name);
  void openAppend(int ch, std::string_view file_name);
  void openRandom(int ch, std::string_view file_name, int record_length = 128);
  // The program's data files: only regular files, a text file read up to `max_bytes` (see Disk).
  // A record file that its open made and that is still empty when it is closed is removed.
  void openDataInput(int ch, std::string_view file_name, std::size_t max_bytes);
  void openDataOutput(int ch, std::string_view file_name);
  void openDataRandom(int ch, std::string_view file_name, int record_length = 128);
  // Closing: nothing happens when the channel is not open.
  void close(int ch);
  void closeAll();
  bool isOpen(int ch) const;
  // The name the channel was opened with ("" when closed).
  std::string name(int ch) const;
  // The last open string the serial port opened with ("" before the first open).
  const std::string& lastSerialOpenString() const { return last_serial_open_; }

  // Writing to the serial port, a printer or a text file: exact bytes.
  void print(int ch, std::string_view text);
  // The same followed by the line end: CR for devices, CR LF for disk files.
  void printLine(int ch, std::string_view text);
  // Items quoted and comma-separated, then CR LF (disk files only).
  void writeItems(int ch, const std::vector<std::string>& items);

  // Reading text files (see TextReader).
  std::string lineInput(int ch);
  std::string inputItem(int ch);
  bool eof(int ch);

  // The serial port on a channel.
  int bytesWaiting(int ch);
  int freeSpace(int ch);
  std::string read(int ch, int n);
  // The same into `out`, whose room is kept from one read to the next (the terminal loop's
  // chunk).
  void read(int ch, int n, std::string& out);

  // Record files.
  std::string getRecord(int ch, long n);
  void putRecord(int ch, long n, std::string_view data);
  long length(int ch);
  // A record file read and written by byte offset (see RandomFile).
  std::string readAt(int ch, std::int64_t offset, std::size_t n);
  void writeAt(int ch, std::int64_t offset, std::string_view data);
  // A data file's records rewritten whole: after startRecordsAnew the records written go to a
  // new, empty file, which replaces the old one at commitRecords; closing the channel before
  // that leaves the old file as it was (see RandomFile::startAnew).
  void startRecordsAnew(int ch);
  void commitRecords(int ch);

  // Disk operations on names: delete a file (53 when missing); the names matching a pattern
  // (53 when none match).
  void deleteFile(std::string_view file_name);
  // A file of that name is there (in any case).
  bool fileExists(std::string_view file_name);
  // Gives file `from` the name `to`, replacing one of that name (see Disk::rename).
  void renameFile(std::string_view from, std::string_view to);
  // A damaged data file kept beside the one that replaces it (see Disk::keepAside): the new
  // name, or "" when there was nothing to keep.
  std::string keepAside(std::string_view file_name, std::string_view suffix);
  std::vector<std::string> listFiles(std::string_view pattern);
  // What is known of a file (nullopt when there is none), and setting its time.
  std::optional<FileFacts> fileFacts(std::string_view file_name);
  void setModified(std::string_view file_name, std::int64_t seconds);

  // The printer's line width (a line end is inserted after that many characters; 255 = none).
  // Raises 64 for a name that is not a printer.
  void setPrinterWidth(std::string_view device, int width);

 private:
  struct Slot;
  Slot& slot(int ch);
  const Slot& slot(int ch) const;
  Slot& openSlot(int ch);
  // Opens a disk file on a free channel; `open` fills the slot.
  void openDiskFile(int ch, std::string_view file_name, int kind, const std::function<void(Slot&)>& open);
  void writeFile(Slot& s, std::string_view bytes);

  SerialPort& serial_;
  Printers& printers_;
  Disk& disk_;
  FaultInjector& faults_;
  std::array<std::unique_ptr<Slot>, kCount + 1> slots_;
  std::array<int, 4> printer_width_{0, 80, 80, 80};
  std::string last_serial_open_;
};

}  // namespace zarnok
