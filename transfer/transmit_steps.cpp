#include "transfer/transmit_steps.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "platform/keyboard.h"
#include "platform/serial.h"

namespace zarnok {

namespace {

constexpr int kAltO = 24;
constexpr int kPromptBatchLimit = 128;  // a longer batch from the remote is not its prompt

// Sleeps until a key or a byte from the remote comes (nothing else can change what a wait sees).
void WaitForKeyOrByte(Program& p) {
  if (p.pf.channels.bytesWaiting(kSerialChannel) == 0) p.pf.events.waitForInput();
}

void WaitTransmitterEmpty(Program& p) {
  while (!TransmitterEmpty(p)) SilentTone(p, 1);
}

}  // namespace

std::string ReadAllWaiting(Program& p) {
  auto& ch = p.pf.channels;
  std::string got;
  // The port reports at most a chunk; fewer means it has taken in all the line had.
  for (int n; got.size() < SerialPort::kBufferSize && (n = ch.bytesWaiting(kSerialChannel)) > 0;) {
    got += ch.read(kSerialChannel, n);
    if (n < static_cast<int>(SerialPort::kChunk)) break;
  }
  return got;
}

bool TransmitterEmpty(Program& p) {
  const int empty = SerialPort::kTransmitterEmptyBits;
  return (p.pf.serial.readRegister(p.st.LineStatusPort) & empty) == empty;
}

void SendPendingRecords(Program& p) {
  auto& pending = p.st.TransmitPending;
  if (pending.empty()) return;
  PlaceScope place(Place::Transmit);
  p.pf.channels.print(kSerialChannel, pending);
  pending.clear();
}

void CheckRemoteFlow(Program& p) {
  auto& st = p.st;
  for (;;) {
    if (p.pf.channels.bytesWaiting(kSerialChannel) > 0) {
      const std::string got = ReadAllWaiting(p);
      const std::size_t off = got.rfind(kXoff);
      const std::size_t on = got.rfind(kXon);
      if (off != std::string::npos) {
        SetAlertColors(p);
        Print(p, "<<XOFF>>");
        SetNormalColors(p);
      }
      // Of an XOFF and an XON read together, the later one is in force.
      if (off != std::string::npos && (on == std::string::npos || on < off)) {
        st.XoffFromRemote = true;
      } else if (st.XoffFromRemote && on != std::string::npos) {
        st.XoffFromRemote = false;
        return;
      }
    }
    if (!st.XoffFromRemote) return;
    // Held by the remote: only its XON or Alt-O lets the transmission go on.
    const std::string key = p.pf.keyboard.poll();
    if (key == ExtendedKey(kAltO)) {
      st.XoffFromRemote = false;
      return;
    }
    if (key.empty()) WaitForKeyOrByte(p);
  }
}

void SendPacedRecord(Program& p, const std::string& record) {
  std::string out;
  std::string shown;
  for (const char c : record) {
    if (c == kLf) continue;
    if (c != kCr) {
      out.push_back(c);
      shown.push_back(c);
      continue;
    }
    out += " \r";
    shown.push_back(kCr);
    p.pf.channels.print(kSerialChannel, out);
    Print(p, shown);
    out.clear();
    shown.clear();
    WaitAfterLine(p);
    if (p.st.AbortFlag) return;  // the rest of the record is not sent
  }
  if (!out.empty()) p.pf.channels.print(kSerialChannel, out);
  Print(p, shown);
}

void WaitAfterLine(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  for (;;) {
    WaitTransmitterEmpty(p);
    if (st.PaceValue > 0) {
      Pause(p, st.PaceValue * 18);
      return;
    }
    // The remote's prompt: looked for in what it sent since the last look.
    std::string got;
    if (const int n = ch.bytesWaiting(kSerialChannel); n > 0) got = ch.read(kSerialChannel, n);
    Print(p, got);
    if (got.empty()) {
      got.assign(1, '\0');
    } else if (got.size() > static_cast<std::size_t>(kPromptBatchLimit)) {
      got.clear();
    }
    const bool seen = !got.empty() && got.find(st.PaceText) != std::string::npos;
    const std::string key = p.pf.keyboard.poll();
    if (seen || key == " ") return;
    if (IsExtendedKey(key)) {
      st.AbortFlag = true;
      st.AbortKey = key;
      return;
    }
    if (key.empty()) WaitForKeyOrByte(p);
  }
}

}  // namespace zarnok
