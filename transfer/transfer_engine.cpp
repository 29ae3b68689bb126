/*
 * Gives the transfer engines their view of the serial port: waits that end at a byte, the deadline
 * or the user's wish to stop. Reads go through poll, which fills one shared buffer, so a returned
 * view holds only until the next call that reads. Once the cancel flag is set it stays set, and
 * read no longer waits.
 */
#include "transfer/transfer_engine.h"

#include <algorithm>

#include "platform/serial.h"

namespace zarnok {

namespace {

// While bytes keep coming no wait ends at a key, so the keys are looked at this often.
constexpr Nanos kKeyLookInterval = 50'000'000;
constexpr Nanos kCancelQuiet = kNanosPerSecond / 2;
constexpr Nanos kCancelPurgeLimit = 5 * kNanosPerSecond;
constexpr std::string_view kCancelSequence = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

}  // namespace

std::string_view ProtocolName(Protocol protocol) {
  switch (protocol) {
    case Protocol::Zmodem: return "ZMODEM";
    case Protocol::Ymodem: return "YMODEM";
    case Protocol::YmodemG: return "YMODEM-G";
    case Protocol::XmodemCrc: return "XMODEM-CRC";
    case Protocol::Xmodem1k: return "XMODEM-1K";
  }
  return "";
}

bool IsBatchProtocol(Protocol protocol) {
  return protocol == Protocol::Zmodem || protocol == Protocol::Ymodem || protocol == Protocol::YmodemG;
}

void TransferLine::checkKeys(bool key_waiting) {
  const Nanos t = now();
  // While bytes stream in, the keyboard is looked at once per 50 ms; a key that has already woken
  // the wait is looked at immediately.
  if (!key_waiting && t - keys_looked_at_ < kKeyLookInterval) return;
  keys_looked_at_ = t;
  if (report_.cancelRequested()) cancelled_ = true;
}

std::string_view TransferLine::poll() {
  auto& ch = link_.channels;
  checkKeys(false);
  if (ch.bytesWaiting(link_.serial) == 0) return {};
  buffer_ = ch.read(link_.serial, static_cast<int>(SerialPort::kBufferSize));
  return buffer_;
}

std::string_view TransferLine::read(Nanos deadline) {
  for (;;) {
    const std::string_view got = poll();
    if (!got.empty() || cancelled_) return got;
    // Tested after the poll, so bytes already waiting are returned even when the deadline has
    // passed.
    if (now() >= deadline) return {};
    const Wake woke = link_.events.waitUntil(deadline, Wake::Byte | Wake::Key);
    if (Names(woke, Wake::Key)) checkKeys(true);
    if (woke == Wake::None) return {};
  }
}

void TransferLine::write(std::string_view bytes) { link_.channels.print(link_.serial, bytes); }

void TransferLine::purge(Nanos quiet, Nanos limit) {
  // Fixed once, so a remote that keeps sending cannot stretch a finite limit.
  const Nanos end = limit == kForever ? kForever : now() + limit;
  while (!read(std::min(end, now() + quiet)).empty() && now() < end) {
  }
}

void TransferLine::sendCancel() {
  write(kCancelSequence);
  purge(kCancelQuiet, kCancelPurgeLimit);
}

}  // namespace zarnok
