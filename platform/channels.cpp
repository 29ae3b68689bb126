// The three numbered channels and what each can hold.
#include "platform/channels.h"

#include <exception>

#include "platform/error.h"
#include "platform/faults.h"

namespace zarnok {

namespace {

enum class Kind { Serial, Printer, Input, Output, Random };

constexpr int kNoWidthLimit = 255;

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// 1-3 for "LPT1:".."LPT3:" in any case, else 0.
int PrinterNumber(std::string_view name) {
  if (name.size() != 5 || name[4] != ':') return 0;
  if (AsciiUpper(name[0]) != 'L' || AsciiUpper(name[1]) != 'P' || AsciiUpper(name[2]) != 'T') return 0;
  return (name[3] >= '1' && name[3] <= '3') ? name[3] - '0' : 0;
}

// Breaks printed lines after `width` characters. A line end is only inserted in front of a
// character that would go past the width, so a line of exactly `width` characters followed
// by its own line end prints as one line.
std::string WrapToWidth(std::string_view text, int width, int& column) {
  if (width >= kNoWidthLimit) {
    for (const char c : text) column = (c == '\r' || c == '\n') ? 0 : column + 1;
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size() + text.size() / static_cast<std::size_t>(width) * 2);
  for (const char c : text) {
    if (c == '\r' || c == '\n') {
      column = 0;
    } else {
      if (column >= width) {
        out += "\r\n";
        column = 0;
      }
      ++column;
    }
    out.push_back(c);
  }
  return out;
}

// An error from a file's own operation names the file ("qorvid.key: No space left on device"),
// for the message that shows it.
template <class Op>
void OnFile(const std::string& name, Op&& op) {
  try {
    op();
  } catch (const PlatformError& e) {
    if (e.detail().find(name) != std::string::npos) throw;
    RaiseError(e.number(), e.detail().empty() ? name : name + ": " + e.detail());
  }
}

// Gives up a slot made for an open unless the open gets as far as commit().
template <class SlotPtr>
class PendingOpen {
 public:
  explicit PendingOpen(SlotPtr& slot) : slot_(slot) {}
  ~PendingOpen() {
    if (!committed_) slot_.reset();
  }
  PendingOpen(const PendingOpen&) = delete;
  PendingOpen& operator=(const PendingOpen&) = delete;
  void commit() { committed_ = true; }

 private:
  SlotPtr& slot_;
  bool committed_ = false;
};

}  // namespace

struct Channels::Slot {
  Kind kind = Kind::Input;
  std::string name;
  std::unique_ptr<TextReader> reader;
  std::unique_ptr<TextWriter> writer;
  std::unique_ptr<RandomFile> records;
  std::unique_ptr<PrinterDevice> printer;
  int printer_number = 0;
  int column = 0;  // printer: characters since the last line end
  bool made_by_open = false;  // a data file that was not there before its open
};

Channels::Channels(SerialPort& serial, Printers& printers, Disk& disk, FaultInjector& faults)
    : serial_(serial), printers_(printers), disk_(disk), faults_(faults) {}

Channels::~Channels() {
  try {
    closeAll();
  } catch (const PlatformError&) {
    // Going away: the files are closed all the same.
  }
}

Channels::Slot& Channels::slot(int ch) {
  if (ch < 1 || ch > kCount || !slots_[ch]) RaiseError(err::kBadFileNumber, "channel " + std::to_string(ch));
  return *slots_[ch];
}

const Channels::Slot& Channels::slot(int ch) const {
  if (ch < 1 || ch > kCount || !slots_[ch]) RaiseError(err::kBadFileNumber, "channel " + std::to_string(ch));
  return *slots_[ch];
}

// A fresh slot for an open; raises 52 for a bad number and 55 when the channel is in use. The
// caller drops the slot again when the open fails.
Channels::Slot& Channels::openSlot(int ch) {
  if (ch < 1 || ch > kCount) RaiseError(err::kBadFileNumber, "channel " + std::to_string(ch));
  if (slots_[ch]) RaiseError(err::kFileAlreadyOpen, slots_[ch]->name);
  slots_[ch] = std::make_unique<Slot>();
  return *slots_[ch];
}

void Channels::openSerial(int ch, std::string_view open_string) {
  Slot& s = openSlot(ch);
  PendingOpen pending(slots_[ch]);
  for (int other = 1; other <= kCount; ++other) {  // there is one serial port
    if (other != ch && slots_[other] && slots_[other]->kind == Kind::Serial)
      RaiseError(err::kFileAlreadyOpen, slots_[other]->name);
  }
  s.kind = Kind::Serial;
  s.name = std::string(open_string);
  faults_.check("serial.open", open_string);
  serial_.open(open_string);
  last_serial_open_ = std::string(open_string);
  pending.commit();
}

void Channels::reopenSerial(int ch, std::string_view open_string) {
  if (ch < 1 || ch > kCount) RaiseError(err::kBadFileNumber, "channel " + std::to_string(ch));
  if (!slots_[ch] || slots_[ch]->kind != Kind::Serial) {
    close(ch);
    openSerial(ch, open_string);
    return;
  }
  // As a close and an open: the channel is free again when either of them fails.
  std::unique_ptr<Slot> s = std::move(slots_[ch]);
  try {
    faults_.check("serial.close", s->name);
    faults_.check("serial.open", open_string);
    serial_.reopen(open_string);
  } catch (const PlatformError&) {
    try {
      serial_.close();
    } catch (const PlatformError&) {
      // The first error is the one to report; the port is closed all the same.
    }
    throw;
  }
  s->name = std::string(open_string);
  slots_[ch] = std::move(s);
}

void Channels::openPrinter(int ch, std::string_view name) {
  const int number = PrinterNumber(name);
  Slot& s = openSlot(ch);
  PendingOpen pending(slots_[ch]);
  s.name = std::string(name);
  faults_.check("printer.open", name);
  if (number != 0) {
    s.kind = Kind::Printer;
    s.printer = printers_.open(number);
    s.printer_number = number;
  } else {
    s.kind = Kind::Output;  // a printout into a disk file
    s.writer = disk_.openOutput(name);
  }
  pending.commit();
}

void Channels::openDiskFile(int ch, std::string_view file_name, int kind, const std::function<void(Slot&)>& open) {
  Slot& s = openSlot(ch);
  PendingOpen pending(slots_[ch]);
  s.kind = static_cast<Kind>(kind);
  s.name = std::string(file_name);
  faults_.check("file.open", file_name);
  open(s);
  pending.commit();
}

void Channels::openInput(int ch, std::string_view file_name) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Input), [&](Slot& s) { s.reader = disk_.openInput(file_name); });
}

void Channels::openOutput(int ch, std::string_view file_name) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Output), [&](Slot& s) { s.writer = disk_.openOutput(file_name); });
}

void Channels::openAppend(int ch, std::string_view file_name) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Output), [&](Slot& s) { s.writer = disk_.openAppend(file_name); });
}

void Channels::openRandom(int ch, std::string_view file_name, int record_length) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Random),
               [&](Slot& s) { s.records = disk_.openRandom(file_name, record_length); });
}

void Channels::openDataInput(int ch, std::string_view file_name, std::size_t max_bytes) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Input),
               [&](Slot& s) { s.reader = disk_.openDataInput(file_name, max_bytes); });
}

void Channels::openDataOutput(int ch, std::string_view file_name) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Output), [&](Slot& s) { s.writer = disk_.openDataOutput(file_name); });
}

void Channels::openDataRandom(int ch, std::string_view file_name, int record_length) {
  openDiskFile(ch, file_name, static_cast<int>(Kind::Random), [&](Slot& s) {
    s.made_by_open = !disk_.exists(file_name);
    s.records = disk_.openDataRandom(file_name, record_length);
  });
}

void Channels::close(int ch) {
  if (ch < 1 || ch > kCount) RaiseError(err::kBadFileNumber, "channel " + std::to_string(ch));
  if (!slots_[ch]) return;
  // The channel is free from here on, whatever closing reports.
  const std::unique_ptr<Slot> s = std::move(slots_[ch]);
  std::exception_ptr first;
  const auto attempt = [&](auto&& step) {
    try {
      step();
    } catch (const PlatformError&) {
      if (!first) first = std::current_exception();
    }
  };
  switch (s->kind) {
    case Kind::Serial:
      attempt([&] { faults_.check("serial.close", s->name); });
      attempt([&] { serial_.close(); });
      break;
    case Kind::Printer:
      attempt([&] { s->printer->close(); });
      break;
    case Kind::Input:
      attempt([&] { faults_.check("file.close", s->name); });
      s->reader.reset();
      break;
    case Kind::Output:
      attempt([&] { faults_.check("file.close", s->name); });
      attempt([&] { OnFile(s->name, [&] { s->writer->close(); }); });
      break;
    case Kind::Random: {
      attempt([&] { faults_.check("file.close", s->name); });
      // A data file its open made that got nothing (the disk was full) is not left behind
      // empty, to be taken for a damaged one.
      bool left_empty = false;
      if (s->made_by_open) attempt([&] { left_empty = s->records->length() == 0; });
      attempt([&] { OnFile(s->name, [&] { s->records->close(); }); });
      if (left_empty) attempt([&] { disk_.remove(s->name); });
      break;
    }
  }
  if (first) std::rethrow_exception(first);
}

void Channels::closeAll() {
  std::exception_ptr first;
  for (int ch = 1; ch <= kCount; ++ch) {
    try {
      close(ch);
    } catch (const PlatformError&) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

bool Channels::isOpen(int ch) const { return ch >= 1 && ch <= kCount && slots_[ch] != nullptr; }

std::string Channels::name(int ch) const { return isOpen(ch) ? slots_[ch]->name : std::string(); }

void Channels::print(int ch, std::string_view text) {
  Slot& s = slot(ch);
  switch (s.kind) {
    case Kind::Serial:
      faults_.check("serial.write", s.name);
      serial_.write(text);
      return;
    case Kind::Printer:
      faults_.check("printer.write", s.name);
      s.printer->write(WrapToWidth(text, printer_width_[s.printer_number], s.column));
      return;
    case Kind::Output:
      writeFile(s, text);
      return;
    case Kind::Input:
    case Kind::Random:
      break;
  }
  RaiseError(err::kBadFileMode, s.name);
}

void Channels::printLine(int ch, std::string_view text) {
  const Slot& s = slot(ch);
  std::string line(text);
  line += s.kind == Kind::Output ? "\r\n" : "\r";
  print(ch, line);
}

void Channels::writeItems(int ch, const std::vector<std::string>& items) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Output) RaiseError(err::kBadFileMode, s.name);
  std::string line;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) line.push_back(',');
    line.push_back('"');
    line += items[i];
    line.push_back('"');
  }
  line += "\r\n";
  writeFile(s, line);
}

// A failed write leaves a file that was to replace another unfinished: it will not.
void Channels::writeFile(Slot& s, std::string_view bytes) {
  try {
    faults_.check("file.write", s.name);
    OnFile(s.name, [&] { s.writer->write(bytes); });
  } catch (const PlatformError&) {
    s.writer->abandon();
    throw;
  }
}

std::string Channels::lineInput(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Input) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.read", s.name);
  return s.reader->readLine();
}

std::string Channels::inputItem(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Input) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.read", s.name);
  return s.reader->readItem();
}

bool Channels::eof(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Input) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.read", s.name);
  return s.reader->atEnd();
}

int Channels::bytesWaiting(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Serial) RaiseError(err::kBadFileMode, s.name);
  faults_.check("serial.waiting", s.name);
  return serial_.bytesWaiting();
}

int Channels::freeSpace(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Serial) RaiseError(err::kBadFileMode, s.name);
  faults_.check("serial.waiting", s.name);
  return serial_.freeSpace();
}

std::string Channels::read(int ch, int n) {
  std::string out;
  read(ch, n, out);
  return out;
}

void Channels::read(int ch, int n, std::string& out) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Serial) RaiseError(err::kBadFileMode, s.name);
  faults_.check("serial.read", s.name);
  serial_.read(n, out);
}

std::string Channels::getRecord(int ch, long n) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.get", s.name);
  return s.records->get(n);
}

void Channels::putRecord(int ch, long n, std::string_view data) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.put", s.name);
  OnFile(s.name, [&] { s.records->put(n, data); });
}

void Channels::startRecordsAnew(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.put", s.name);
  s.records->startAnew();
}

void Channels::commitRecords(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  s.records->commit();
}

long Channels::length(int ch) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.get", s.name);
  return s.records->length();
}

std::string Channels::readAt(int ch, std::int64_t offset, std::size_t n) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.get", s.name);
  return s.records->readAt(offset, n);
}

void Channels::writeAt(int ch, std::int64_t offset, std::string_view data) {
  Slot& s = slot(ch);
  if (s.kind != Kind::Random) RaiseError(err::kBadFileMode, s.name);
  faults_.check("file.put", s.name);
  s.records->writeAt(offset, data);
}

std::optional<FileFacts> Channels::fileFacts(std::string_view file_name) {
  faults_.check("file.open", file_name);
  return disk_.facts(file_name);
}

void Channels::setModified(std::string_view file_name, std::int64_t seconds) {
  faults_.check("file.write", file_name);
  disk_.setModified(file_name, seconds);
}

void Channels::deleteFile(std::string_view file_name) {
  faults_.check("file.delete", file_name);
  disk_.remove(file_name);
}

bool Channels::fileExists(std::string_view file_name) { return disk_.exists(file_name); }

void Channels::renameFile(std::string_view from, std::string_view to) { disk_.rename(from, to); }

std::string Channels::keepAside(std::string_view file_name, std::string_view suffix) {
  faults_.check("file.rename", file_name);
  return disk_.keepAside(file_name, suffix);
}

std::vector<std::string> Channels::listFiles(std::string_view pattern) {
  faults_.check("file.list", pattern);
  return disk_.list(pattern);
}

void Channels::setPrinterWidth(std::string_view device, int width) {
  faults_.check("printer.width", device);
  const int number = PrinterNumber(device);
  if (number == 0) RaiseError(err::kBadFileName, std::string(device));
  if (width < 1 || width > kNoWidthLimit) RaiseError(err::kIllegalFunctionCall, std::to_string(width));
  printer_width_[static_cast<std::size_t>(number)] = width;
}

}  // namespace zarnok
