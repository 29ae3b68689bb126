#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "platform/error.h"
#include "platform/events.h"
#include "platform/faults.h"
#include "platform/serial.h"

namespace zarnok {

namespace {

std::string Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return std::string(s);
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

[[noreturn]] void BadOpenString(std::string_view s) { RaiseError(err::kBadFileName, std::string(s)); }

bool ParseNumber(std::string_view text, long* out) {
  if (text.empty()) return false;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  return ec == std::errc() && ptr == text.data() + text.size();
}

bool SupportedSpeed(long speed) {
  static constexpr long kSpeeds[] = {50,   75,   110,  150,   300,   600,   1200,   1800,
                                     2400, 4800, 9600, 19200, 38400, 57600, 115200};
  return std::find(std::begin(kSpeeds), std::end(kSpeeds), speed) != std::end(kSpeeds);
}

}  // namespace

SerialParams ParseOpenString(std::string_view open_string) {
  const std::string text = Upper(std::string(open_string));
  SerialParams p;
  if (text.size() < 5 || text.compare(0, 3, "COM") != 0 || text[4] != ':') BadOpenString(open_string);
  if (text[3] == '1') {
    p.port = 1;
  } else if (text[3] == '2') {
    p.port = 2;
  } else {
    BadOpenString(open_string);
  }

  // Split what follows the colon at commas.
  std::vector<std::string> fields;
  std::string_view rest = std::string_view(text).substr(5);
  if (!rest.empty()) {
    size_t start = 0;
    for (;;) {
      size_t comma = rest.find(',', start);
      fields.push_back(Trim(rest.substr(start, comma == std::string_view::npos ? rest.npos : comma - start)));
      if (comma == std::string_view::npos) break;
      start = comma + 1;
    }
  }

  // Positional fields: speed, parity, data bits, stop bits. An empty field keeps its default.
  size_t i = 0;
  if (i < fields.size()) {
    if (!fields[i].empty()) {
      long speed = 0;
      if (!ParseNumber(fields[i], &speed) || !SupportedSpeed(speed)) BadOpenString(open_string);
      p.speed = speed;
    }
    ++i;
  }
  if (i < fields.size()) {
    const std::string& f = fields[i];
    if (!f.empty()) {
      if (f.size() != 1 || std::string_view("NEOSM").find(f[0]) == std::string_view::npos)
        BadOpenString(open_string);
      p.parity = f[0];
    }
    ++i;
  }
  if (i < fields.size()) {
    const std::string& f = fields[i];
    if (!f.empty()) {
      if (f.size() != 1 || f[0] < '5' || f[0] > '8') BadOpenString(open_string);
      p.data_bits = f[0] - '0';
    }
    ++i;
  }
  if (i < fields.size()) {
    const std::string& f = fields[i];
    if (!f.empty()) {
      if (f != "1" && f != "2") BadOpenString(open_string);
      p.stop_bits = f[0] - '0';
    }
    ++i;
  }

  // Options, in any order.
  for (; i < fields.size(); ++i) {
    const std::string& f = fields[i];
    auto timeout = [&](std::string_view name, long* out) {
      if (f.compare(0, 2, name) != 0) return false;
      std::string_view digits = std::string_view(f).substr(2);
      long value = 0;
      if (!digits.empty() && (!ParseNumber(digits, &value) || value < 0 || value > 65535))
        BadOpenString(open_string);
      *out = value;
      return true;
    };
    if (f == "RS") {
      p.suppress_rts = true;
    } else if (f == "LF") {
      p.line_feed = true;
    } else if (f == "ASC") {
      p.ascii = true;
    } else if (f == "BIN") {
      p.ascii = false;
    } else if (f == "PE") {
      p.parity_check = true;
    } else if (timeout("CS", &p.cts_timeout_ms) || timeout("DS", &p.dsr_timeout_ms) ||
               timeout("CD", &p.cd_timeout_ms)) {
    } else {
      BadOpenString(open_string);
    }
  }
  return p;
}

namespace {

class NoSerialDevice final : public SerialDevice {
 public:
  void open(const SerialParams&) override { RaiseError(err::kDeviceUnavailable, "no serial line"); }
  void close() override {}
  bool isOpen() const override { return false; }
  std::size_t receive(std::uint8_t*, std::size_t) override { return 0; }
  void transmit(std::string_view) override { RaiseError(err::kBadFileNumber); }
  void setBreak(bool) override {}
  bool transmitterEmpty() override { return true; }
  std::string describe() const override { return "none"; }
};

}  // namespace

std::unique_ptr<SerialDevice> MakeNoSerialDevice() { return std::make_unique<NoSerialDevice>(); }

void SerialDevice::prepareWait(WaitList& list, bool want_input) {
  if (want_input && pollFd() >= 0) list.watch(pollFd(), kFdReadable);
  if (Names(list.wanted(), Wake::TransmitterEmpty) && !transmitterEmpty()) list.wakeAfter(kTick);
}

void SerialDevice::serviceWait(const WaitList&) {}

SerialPort::SerialPort(SerialDevice& com1, SerialDevice& com2, FaultInjector& faults)
    : com1_(&com1), com2_(&com2), faults_(faults) {}

void SerialPort::setDevice(int port, SerialDevice& device) {
  SerialDevice*& slot = port == 2 ? com2_ : com1_;
  if (open_ == slot) close();
  slot = &device;
  slot->setWaits(waits_);
}

void SerialPort::setWaits(Events* waits) {
  waits_ = waits;
  com1_->setWaits(waits);
  com2_->setWaits(waits);
}

void SerialPort::adopt(SerialDevice& dev, const SerialParams& params, bool keep_buffer) {
  open_ = &dev;
  open_port_ = params.port;
  params_ = params;
  if (!keep_buffer) {
    head_ = count_ = 0;
    overrun_ = false;
  }
  line_control_[params.port] = lineControlValue(params.port);
}

void SerialPort::completeOpen(SerialDevice& dev) {
  try {
    if (dev.opening() && waits_ != nullptr) {
      opening_ = &dev;
      waits_->waitUntil(kForever, Wake::DeviceEvent);
      opening_ = nullptr;
    }
    dev.finishOpen();
  } catch (...) {
    opening_ = nullptr;
    dev.close();
    throw;
  }
}

void SerialPort::open(std::string_view open_string) {
  faults_.check("serial.open", open_string);
  const SerialParams params = ParseOpenString(open_string);
  if (open_ != nullptr) close();
  SerialDevice& dev = device(params.port);
  dev.open(params);
  completeOpen(dev);
  adopt(dev, params, false);
}

void SerialPort::close() {
  if (open_ == nullptr) return;
  faults_.check("serial.close");
  SerialDevice* dev = open_;
  open_ = nullptr;
  line_control_[open_port_] &= ~kBreakBit;
  open_port_ = 0;
  head_ = count_ = 0;
  overrun_ = false;
  dev->close();
}

void SerialPort::reopen(std::string_view open_string) {
  if (open_ == nullptr) {
    open(open_string);
    return;
  }
  faults_.check("serial.close");
  SerialParams params;
  try {
    faults_.check("serial.open", open_string);
    params = ParseOpenString(open_string);
  } catch (...) {
    close();
    throw;
  }
  if (params.port != open_port_) {
    close();
    open(open_string);
    return;
  }
  SerialDevice& dev = *open_;
  open_ = nullptr;
  line_control_[open_port_] &= ~kBreakBit;
  open_port_ = 0;
  bool kept = false;
  try {
    kept = dev.reopen(params);
    completeOpen(dev);
  } catch (...) {
    head_ = count_ = 0;
    overrun_ = false;
    throw;
  }
  adopt(dev, params, kept);
}

void SerialPort::requireOpen() const {
  if (open_ == nullptr) RaiseError(err::kBadFileNumber, "serial port not open");
}

void SerialPort::pump() {
  if (open_ == nullptr) return;
  if (open_->takeOverrun()) overrun_ = true;
  if (head_ > 0) {  // the waiting bytes to the front, so one read can fill the rest
    std::memmove(buffer_.data(), buffer_.data() + head_, count_);
    head_ = 0;
  }
  while (count_ < kBufferSize) {
    const std::size_t room = kBufferSize - count_;
    const std::size_t got = open_->receive(buffer_.data() + count_, room);
    if (got == 0) return;
    count_ += got;
    if (got < room) return;  // a short read took all the line had: asking again would only fail
  }
  if (!open_->canOverrun()) return;  // the line holds the rest back
  // A full buffer on a real line: what arrives now has nowhere to go.
  std::uint8_t scratch[1024];
  for (int i = 0; i < 64 && open_->receive(scratch, sizeof scratch) > 0; ++i) overrun_ = true;
}

void SerialPort::refill(std::size_t want) {
  if (count_ < want) pump();
}

void SerialPort::raiseOverrun() {
  if (!overrun_) return;
  overrun_ = false;
  RaiseError(err::kCommBufferOverflow, "received bytes were lost: the receive buffer was full");
}

int SerialPort::bytesWaiting() {
  faults_.check("serial.waiting");
  requireOpen();
  refill(kChunk);
  raiseOverrun();
  return static_cast<int>(std::min(count_, kChunk));
}

int SerialPort::freeSpace() {
  requireOpen();
  refill(kChunk);
  return static_cast<int>(kBufferSize - count_);
}

std::string SerialPort::read(int n) {
  std::string out;
  read(n, out);
  return out;
}

void SerialPort::read(int n, std::string& out) {
  faults_.check("serial.read");
  requireOpen();
  const std::size_t want = static_cast<std::size_t>(std::max(n, 0));
  refill(std::max(want, kChunk));
  raiseOverrun();
  const std::size_t take = std::min(count_, want);
  out.assign(reinterpret_cast<const char*>(buffer_.data() + head_), take);
  head_ += take;
  count_ -= take;
  if (count_ == 0) head_ = 0;
}

void SerialPort::write(std::string_view bytes) {
  faults_.check("serial.write", bytes);
  requireOpen();
  if (bytes.empty()) return;
  if (!params_.line_feed || bytes.find('\r') == std::string_view::npos) {
    open_->transmit(bytes);
    return;
  }
  std::string expanded;
  for (char c : bytes) {
    expanded.push_back(c);
    if (c == '\r') expanded.push_back('\n');
  }
  open_->transmit(expanded);
}

int SerialPort::lineControlValue(int port) const {
  const SerialParams& p = params_;
  int v = (p.data_bits - 5) & 0x03;
  if (p.stop_bits == 2) v |= 0x04;
  switch (p.parity) {
    case 'O': v |= 0x08; break;
    case 'E': v |= 0x18; break;
    case 'M': v |= 0x28; break;
    case 'S': v |= 0x38; break;
    default: break;
  }
  return v | (line_control_[port] & kBreakBit);
}

int SerialPort::readRegister(int port) {
  faults_.check("serial.register");
  const int p = (port == kCom1LineControl || port == kCom1LineStatus) ? 1
                : (port == kCom2LineControl || port == kCom2LineStatus) ? 2
                                                                        : 0;
  if (p == 0) return 0xFF;
  if (port == kCom1LineControl || port == kCom2LineControl) return line_control_[p];
  SerialDevice& dev = device(p);
  if (!dev.isOpen()) return kTransmitterEmptyBits;
  int status = dev.transmitterEmpty() ? kTransmitterEmptyBits : 0;
  if (open_ == &dev) {
    refill(1);
    if (count_ > 0) status |= 0x01;  // data ready
  }
  return status;
}

void SerialPort::writeRegister(int port, int value) {
  faults_.check("serial.register");
  int p = 0;
  if (port == kCom1LineControl) p = 1;
  if (port == kCom2LineControl) p = 2;
  if (p == 0) return;  // only the line-control registers take writes here
  const bool was_break = (line_control_[p] & kBreakBit) != 0;
  line_control_[p] = value & 0xFF;
  const bool now_break = (value & kBreakBit) != 0;
  SerialDevice& dev = device(p);
  if (was_break != now_break && dev.isOpen()) dev.setBreak(now_break);
}

int SerialPort::pollFd() const { return open_ != nullptr ? open_->pollFd() : -1; }

bool SerialPort::transmitterEmpty() { return open_ == nullptr || open_->transmitterEmpty(); }

bool SerialPort::deviceEvent() {
  if (opening_ != nullptr) return !opening_->opening();
  return open_ != nullptr && open_->hasEvent();
}

void SerialPort::prepareWait(WaitList& list) {
  if (opening_ != nullptr) {
    opening_->prepareWait(list, false);
    return;
  }
  if (open_ == nullptr) return;
  open_->prepareWait(list, count_ < kBufferSize || open_->canOverrun());
}

void SerialPort::serviceWait(const WaitList& list) {
  if (opening_ != nullptr) {
    opening_->serviceWait(list);
    return;
  }
  if (open_ == nullptr) return;
  open_->serviceWait(list);
  pump();
}

}  // namespace zarnok
