#include "transfer/transmit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/printer_channel.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"
#include "transfer/transmit_steps.h"
#include "transfer/xmodem.h"

namespace zarnok {

namespace {

constexpr int kRecordLength = 128;
// Text and binary records go out as fast as the port takes them. A port takes one large write
// far faster than many small ones, so records are written 64 at a time (8 KiB), and the
// keyboard and the remote are looked at between batches of records. A batch doubles (up to 256
// records) while the line's transmitter is empty at the look and the batch took little time,
// halves when it took long, and is one record while the transmitter is still busy with what went
// before (a line slower than the program, where every record is followed by the look).
constexpr int kMaxBatch = 256;
constexpr std::size_t kWriteSize = 64 * 128;
constexpr Nanos kQuickBatch = 5'000'000;
constexpr Nanos kLongBatch = 20'000'000;
// The progress figure stands at row 25 from column 74; column 80 is never written (a
// character there would scroll the terminal area).
constexpr int kProgressColumn = 74;
constexpr std::size_t kProgressWidth = 6;

bool Binary(const SharedState& st) { return st.TransmitMode == "B"; }
bool Paced(const SharedState& st) { return st.TransmitMode == "P"; }
bool Xmodem(const SharedState& st) { return st.TransmitMode == "X"; }

void SendToLine(Program& p, std::string_view bytes) {
  if (!bytes.empty()) p.pf.channels.print(kSerialChannel, bytes);
}

// A number the way a picture of `int_digits` "#" characters, a point and `frac_digits` "#"
// characters shows it: right-aligned, rounded; no leading zero without integer places; a value
// too wide for the picture gets a "%" in front. (Written out by hand: it is shown after every
// record, and formatting through the C library cost more than sending the record.)
std::string PictureNumber(float value, int int_digits, int frac_digits) {
  long scale = 1;
  for (int i = 0; i < frac_digits; ++i) scale *= 10;
  const bool negative = value < 0;
  const long long scaled = std::llround(std::fabs(static_cast<double>(value)) * static_cast<double>(scale));
  std::string whole = std::to_string(scaled / scale);
  std::string fraction = std::to_string(scale + scaled % scale).substr(1);  // with its zeros
  if (negative) whole.insert(0, 1, '-');
  if (whole == "0" && int_digits == 0) whole.clear();
  const std::string text = whole + "." + fraction;
  if (whole.size() > static_cast<std::size_t>(int_digits)) return "%" + text;
  return std::string(static_cast<std::size_t>(int_digits) - whole.size(), ' ') + text;
}

// Fits a progress figure into its field; an overflowing one loses its decimals first.
std::string FitProgress(std::string text) {
  if (text.size() > kProgressWidth) text.erase(std::min(text.find('.'), text.size()));
  if (text.size() > kProgressWidth) text.resize(kProgressWidth);
  return text;
}

// What is left to send after this record: the fraction of the file when paced, otherwise the
// minutes it takes at the line's speed. A figure that would look the same is not written again.
void ShowProgress(Program& p) {
  auto& st = p.st;
  const float left = static_cast<float>(st.TransmitLength - kRecordLength * st.TransmitRecord);
  float value = 0;
  int decimals = 1;
  if (Paced(st)) {
    value = left / static_cast<float>(st.TransmitLength);
    decimals = 2;
  } else {
    if (st.CharsPerMinute <= 0) return;
    value = left / static_cast<float>(st.CharsPerMinute);
  }
  const double shown = std::round(static_cast<double>(value) * (decimals == 2 ? 100 : 10));
  if (shown == st.ProgressShown) return;
  st.ProgressShown = shown;
  p.pf.screen.locate(25, kProgressColumn);
  Print(p, FitProgress(PictureNumber(value, decimals == 2 ? 0 : 3, decimals)));
}

// The number of 128-byte blocks an XMODEM send of `length` bytes takes, at row 25 from column 74
// as numbers are written; the cursor stays where it was.
void ShowBlockCount(Program& p, long length) {
  const long blocks = length / kRecordLength + (length % kRecordLength != 0 ? 1 : 0);
  SaveCursor(p);
  p.pf.screen.locate(25, kProgressColumn);
  Print(p, NumberText(blocks).substr(0, kProgressWidth));
  RestoreCursor(p);
}

// The end of a batch: what is gathered goes out, and the next batch is sized by how the line
// and the time since the last look went.
void EndBatch(Program& p) {
  auto& st = p.st;
  const bool kept_up = TransmitterEmpty(p);
  SendPendingRecords(p);
  const Nanos now = p.pf.clock.now();
  const Nanos took = now - st.LastLook;
  st.LastLook = now;
  if (!kept_up) {
    st.TransmitBatch = 1;
  } else if (took < kQuickBatch) {
    st.TransmitBatch = std::min(st.TransmitBatch * 2, kMaxBatch);
  } else if (took > kLongBatch) {
    st.TransmitBatch = std::max(st.TransmitBatch / 2, 1);
  }
}

// Channel 3 may have been taken from the transmission meanwhile (printout switched on, a file
// that failed to open at a prompt): the file goes back on it.
void ReclaimTransmitFile(Program& p) {
  const auto& ch = p.pf.channels;
  if (!ch.isOpen(kAuxChannel) || ch.name(kAuxChannel) != p.st.TransmitFileName) RestorePrinterChannel(p);
}

void ShowWithoutLineFeeds(Program& p, std::string text) {
  text.erase(std::remove(text.begin(), text.end(), kLf), text.end());
  Print(p, text);
}

// The record that reaches the end of the file: every mode stops after the file's last byte
// (the record's zeros beyond it are not the file's), text and paced also at a Ctrl-Z; paced
// lines end with a carriage return alone.
void SendLastRecord(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  const std::string record = ch.getRecord(kAuxChannel, static_cast<long>(st.TransmitRecord));
  double position = (st.TransmitRecord - 1) * kRecordLength;
  std::string out;
  std::string shown;
  for (const char c : record) {
    position += 1;
    if (position > st.TransmitLength) break;
    if (!Binary(st) && c == kEndOfFile) break;
    if (Paced(st) && c == kLf) continue;
    out.push_back(c);
    if (Paced(st) && c == kCr) {
      SendToLine(p, out);
      out.clear();
      shown.push_back(kCr);
      Print(p, shown);
      shown.clear();
      WaitAfterLine(p);
      st.AbortFlag = false;  // a key that ends a wait here is dropped
      st.AbortKey.clear();
      continue;
    }
    if (!Binary(st) && c != kLf) shown.push_back(c);
  }
  SendToLine(p, out);
  Print(p, shown);
  // What the remote said meanwhile is of no use any more.
  while (ch.bytesWaiting(kSerialChannel) > 0) ch.read(kSerialChannel, ch.bytesWaiting(kSerialChannel));
  EndOfTransmission(p);
}

// Both ends of a transmission: records still gathered go out, the transmission is over, the
// user and (with messages on) the remote are told, channel 3 and row 25 are given back.
void FinishTransmission(Program& p, const std::string& shown, std::string_view to_remote) {
  auto& st = p.st;
  SendPendingRecords(p);
  st.TransmitActive = false;
  st.TransmitMode.clear();
  Beep(p);
  PrintLine(p);
  PrintLine(p, shown);
  RestorePrinterChannel(p);
  RefreshLine25(p);
  if (st.MessagesOn) SendToLine(p, to_remote);
}

}  // namespace

LoopStart StartOfTransmission(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::Transmit);
  ch.close(kAuxChannel);
  ch.openRandom(kAuxChannel, st.TransmitFileName, kRecordLength);
  SendToLine(p, "\x0E" "T 0\r");
  st.StatusText = " Transmitting " + st.LastTransmitSpec + " (ALT-T to terminate)" +
                  (Xmodem(st) ? "  # of blocks:" : Paced(st) ? "  percent remain:" : "   min. remain:");
  ShowStatusMessage(p);
  if (Xmodem(st)) ShowBlockCount(p, ch.length(kAuxChannel));
  if (st.MessagesOn && !Xmodem(st)) SendToLine(p, "\r0 '===START OF FILE===\a\r");
  st.TransmitActive = true;
  st.TransmitLength = static_cast<double>(ch.length(kAuxChannel));
  if (Xmodem(st)) return XmodemSend(p);
  st.XoffFromRemote = false;
  st.AbortFlag = false;
  st.AbortKey.clear();
  st.TransmitPending.clear();
  st.TransmitBatch = 1;
  st.LastLook = p.pf.clock.now();
  st.ProgressShown = -1;
  if (Binary(st)) PrintLine(p, "(sending file as binary...)");
  st.CharsPerMinute = static_cast<float>(NumericValue(st.BaudRate)) * 6;
  st.TransmitRecord = 0;
  SaveCursor(p);
  return BackToLoopTop();
}

LoopStart ContinueTransmission(Program& p) {
  auto& st = p.st;
  if (Xmodem(st)) {
    // An XMODEM send runs to its end outside the loop: an error has carried work on here.
    CancelXmodemSendAtLoopTop(p);
    return BackToLoopTop();
  }
  PlaceScope place(Place::Transmit);
  ReclaimTransmitFile(p);
  st.ProgressShown = -1;  // a command may have written over row 25
  int unlooked = 0;       // records sent since the last look at the keyboard and the remote
  for (;;) {
    st.TransmitRecord += 1;
    if (st.TransmitRecord * kRecordLength >= st.TransmitLength) {
      SendPendingRecords(p);
      SendLastRecord(p);
      return BackToLoopTop();
    }
    ShowProgress(p);
    const std::string record = p.pf.channels.getRecord(kAuxChannel, static_cast<long>(st.TransmitRecord));
    RestoreCursor(p);
    if (Paced(st)) {
      SendPacedRecord(p, record);
      if (st.AbortFlag) {
        st.AbortFlag = false;
        return DispatchFromLoop(std::exchange(st.AbortKey, {}));
      }
    } else {
      st.TransmitPending += record;
      if (!Binary(st)) ShowWithoutLineFeeds(p, record);
    }
    SaveCursor(p);
    if (!Paced(st)) {
      if (++unlooked < st.TransmitBatch) {
        if (st.TransmitPending.size() >= kWriteSize) SendPendingRecords(p);  // keeps the line fed
        continue;
      }
      unlooked = 0;
      EndBatch(p);
    }
    CheckRemoteFlow(p);
    const std::string key = p.pf.keyboard.poll();
    if (IsExtendedKey(key)) return DispatchFromLoop(key);
  }
}

void TerminateTransmission(Program& p) {
  // The remote sees no file name; the spaces fill up to the next print zone of 14 columns.
  FinishTransmission(p, "===TRANSMISSION OF FILE " + p.st.TransmitFileName + " TERMINATED===",
                     "\r===TRANSMISSION OF FILE  TERMINATED===    \a\r");
}

void EndOfTransmission(Program& p) {
  FinishTransmission(p, "===END OF FILE " + p.st.TransmitFileName + "===", "65529 '===END OF FILE===\a\r");
}

}  // namespace zarnok
