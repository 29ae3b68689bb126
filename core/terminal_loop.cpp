#include "core/terminal_loop.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/base/byte_scan.h"
#include "core/base/capture_channel.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/status_line.h"
#include "core/command_keys.h"
#include "core/display/displays.h"
#include "core/macro_editor.h"
#include "core/split_screen.h"
#include "core/transfer_keys.h"
#include "transfer/protocol_transfer.h"
#include "transfer/transmit.h"
#include "transfer/zmodem_start.h"

namespace zarnok {

namespace {

constexpr int kXoffThreshold = 128;  // free bytes in the receive buffer
constexpr size_t kChunk = 255;
constexpr size_t kPrinterLineLimit = 220;
constexpr int kAlarmBand = 10;
constexpr Nanos kZmodemOfferQuiet = 30 * kNanosPerSecond;

// Adds text to the printer line and prints what is complete. The text goes in a line at a time
// (each piece up to and including its carriage return), so every line is printed as soon as it
// ends and the 220-character rule has acted before more is added: a chunk of several lines
// never overflows the 255-character line, text with no line ends still can.
void FeedPrinter(Program& p, std::string_view text) {
  while (!text.empty() && p.st.PrintoutOn) {  // a printer error on the way turns printout off
    const size_t cr = text.find(kCr);
    const std::string_view piece = text.substr(0, cr == std::string_view::npos ? text.size() : cr + 1);
    text.remove_prefix(piece.size());
    {
      PlaceScope place(Place::PrintBufferAppend);
      AppendText(p.st.PrintLineBuffer, piece);
    }
    CallWithErrorTrap(p, [&] { FlushPrintLine(p); });
  }
}

// Steps 6-7b: the margin alarm, the echo, and sending.
void MarginEchoSend(Program& p, const std::string& key) {
  auto& st = p.st;
  if (st.MarginWidth > 0) {
    if (key.find(kCr) != std::string::npos) {
      st.TypedColumn = 0;
    } else {
      st.TypedColumn += static_cast<int>(key.size());
      if (st.MarginWidth <= st.TypedColumn && st.TypedColumn < st.MarginWidth + kAlarmBand) Beep(p);
    }
  }
  if (st.EchoOn) {
    // In split-screen mode the typing line on row 25 shows what is typed.
    if (!st.SplitScreenOn) Print(p, key);
    if (st.PrintoutOn) FeedPrinter(p, key);
  }
}

void SendKeyText(Program& p, const std::string& key) {
  if (p.st.SplitScreenOn) {
    SplitScreenTypingStep(p, key);
    return;
  }
  PlaceScope place(Place::TerminalLoopSend);
  p.pf.channels.print(kSerialChannel, key);
}

// Step 5: a typed backspace.
void BackspaceKey(Program& p) {
  auto& st = p.st;
  --st.TypedColumn;
  if (st.EchoOn) {
    if (!st.SplitScreenOn) EraseLastChar(p);
    if (st.PrintoutOn) FeedPrinter(p, std::string(1, kBackspace));
  }
}

// Step 19: the terminal's cursor is kept for the editor's return, and the editor takes the keys.
// In split-screen mode the receive area's cursor was saved after the last chunk.
LoopStart BackToMacroEditor(Program& p) {
  if (!p.st.SplitScreenOn) SaveCursor(p);
  return ResumeMacroEditor(p);
}

// A ZMODEM header in received text while no transfer runs: a sender's start (its bytes are
// not shown; the receive takes the rest of the chunk) or a receiver waiting for files. The
// chunk is cut in front of it.
ZmodemStartScanner::Found::Kind TakeZmodemStart(Program& p, std::string& chunk, std::string* rest) {
  auto& st = p.st;
  using Kind = ZmodemStartScanner::Found::Kind;
  if (!st.AutoZmodemOn || !st.ReceiveMode.empty() || !st.TransmitMode.empty() || st.TransmitActive || st.MacroEditActive) {
    return Kind::None;
  }
  ZmodemStartScanner scanner(st.ZmodemStartMatched);
  ZmodemStartScanner::Found found = scanner.scan(chunk);
  st.ZmodemStartMatched = scanner.matched();
  if (found.kind == Kind::ReceiverStart && p.pf.clock.now() < st.ZmodemOfferQuietUntil) found.kind = Kind::None;
  if (found.kind == Kind::None) return Kind::None;
  *rest = chunk.substr(found.end);
  chunk.resize(found.begin);
  return found.kind;
}

// What a ZMODEM header found in the chunk starts, once the text in front of it is shown.
std::optional<LoopStart> StartFromZmodemHeader(Program& p, ZmodemStartScanner::Found::Kind kind, std::string rest) {
  using Kind = ZmodemStartScanner::Found::Kind;
  if (kind == Kind::SenderStart) {
    ProtocolReceive(p, Protocol::Zmodem, p.st.LoggedDrive, std::move(rest));
    return BackToLoopTop();
  }
  if (kind == Kind::ReceiverStart) {
    bool declined = false;
    LoopStart next = OfferZmodemSend(p, &declined);
    // The receiver asks again every few seconds: an offer turned down is not made again at once.
    if (declined) p.st.ZmodemOfferQuietUntil = p.pf.clock.now() + kZmodemOfferQuiet;
    return next;
  }
  return std::nullopt;
}

// The chunk through the strip pairs into the capture, onto the display and to the printer.
void ShowAndCapture(Program& p, ProgramDisplays& displays, std::string& chunk) {
  auto& st = p.st;
  ApplyStripPairs(st, chunk);
  if (st.CaptureActive) CaptureReceived(p, chunk);
  displays.active().show(chunk);
  if (st.Ibm3101On) {
    // The 3101's text is not printed, and its cursor stays in the receive area: in split-screen
    // mode it is kept as the receive area's, and the typing line is not shown again.
    if (st.SplitScreenOn) SaveCursor(p);
    return;
  }
  if (st.SplitScreenOn) SplitScreenToTypingLine(p);
  if (st.PrintoutOn) {
    RemoveByte(chunk, kLf);  // the printer gets no line feeds, whatever the display mode
    FeedPrinter(p, chunk);
  }
}

// Steps 9-15: one chunk from the receive buffer, read into `chunk` (whose room is kept from one
// chunk to the next). Returns where the loop goes on when a ZMODEM header in it started a
// transfer; nothing when the buffer was empty or the loop goes on as usual.
std::optional<LoopStart> ReceiveChunk(Program& p, ProgramDisplays& displays, std::string& chunk) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::TerminalLoopReceive);
  if (ch.freeSpace(kSerialChannel) < kXoffThreshold) SendXoff(p);
  const int waiting = ch.bytesWaiting(kSerialChannel);
  if (waiting == 0) return std::nullopt;
  if (st.SplitScreenOn) SplitScreenToReceiveArea(p);
  ch.read(kSerialChannel, std::min<int>(waiting, kChunk), chunk);
  std::string rest;
  const auto zmodem = TakeZmodemStart(p, chunk, &rest);
  ShowAndCapture(p, displays, chunk);
  return StartFromZmodemHeader(p, zmodem, std::move(rest));
}

}  // namespace

void ApplyStripPairs(const SharedState& st, std::string& chunk) {
  for (int i = 1; i <= st.StripPairCount && i <= 3; ++i) {
    const char from = st.StripChar[i];
    if (chunk.find(from) == std::string::npos) continue;
    const std::string& to = st.ReplaceText[i];
    if (to.empty()) {
      chunk.erase(std::remove(chunk.begin(), chunk.end(), from), chunk.end());
    } else {
      std::replace(chunk.begin(), chunk.end(), from, to[0]);
    }
  }
}

void FlushPrintLine(Program& p) {
  auto& buf = p.st.PrintLineBuffer;
  // A running transmission holds channel 3; the text waits here until the printer is back.
  if (p.st.TransmitActive) return;
  PlaceScope place(Place::FlushPrintLine);
  // Backspaces take the character before them out; one at the very start has nothing to take
  // and is dropped when more text follows (a lone one stays).
  for (size_t pos; buf.size() > 1 && (pos = buf.find(kBackspace)) != std::string::npos;) {
    if (pos == 0) {
      buf.erase(0, 1);
    } else {
      buf.erase(pos - 1, 2);
    }
  }
  for (size_t pos; (pos = buf.find(kCr)) != std::string::npos;) {
    const std::string line = buf.substr(0, pos + 1);
    buf.erase(0, pos + 1);
    p.pf.channels.print(kAuxChannel, line);
  }
  if (buf.size() > kPrinterLineLimit) {
    const std::string all = std::move(buf);
    buf.clear();
    p.pf.channels.print(kAuxChannel, all);
  }
}

void TerminalLoop(Program& p, LoopStart start) {
  auto& st = p.st;
  auto& pf = p.pf;
  PlaceScope place(Place::TerminalLoop);
  ProgramDisplays displays(p);
  std::string chunk;
  enum class Step { Top, Key, Command, Margin, CheckBuffer, Receive, Tail };
  auto entered_at = [](LoopEntry entry) {
    switch (entry) {
      case LoopEntry::MarginStep: return Step::Margin;
      case LoopEntry::ReceiveStep: return Step::Receive;
      case LoopEntry::CommandKey: return Step::Command;
      case LoopEntry::Top: break;
    }
    return Step::Top;
  };
  Step step = entered_at(start.entry);
  std::string key = std::move(start.keyText);
  bool typed = false;  // something was typed in this pass, so more may follow at once
  auto go = [&](LoopStart next) {
    key = std::move(next.keyText);
    step = entered_at(next.entry);
  };
  for (;;) {
    switch (step) {
      case Step::Top:  // steps 1-3
        if (st.TransmitActive) {
          go(ContinueTransmission(p));
          break;
        }
        // An error while the macro editor had handed over to the receive step carries on here:
        // the editor still holds row 25, so it takes the keys again.
        if (st.MacroEditActive) {
          go(BackToMacroEditor(p));
          break;
        }
        if (st.SplitScreenOn && st.SplitLine.empty()) st.SplitCol = 1;
        key = pf.keyboard.poll();
        typed = !key.empty();
        step = typed ? Step::Key : Step::CheckBuffer;
        break;
      case Step::Key:  // steps 4-5
        typed = true;
        if (IsExtendedKey(key)) {
          go(DispatchInReceiveArea(p, key));
          break;
        }
        if (key.size() == 1 && key[0] == kBackspace) {
          BackspaceKey(p);
          SendKeyText(p, key);
          step = Step::CheckBuffer;
          break;
        }
        step = Step::Margin;
        break;
      case Step::Command:  // an extended key that a transmission took while it ran
        go(DispatchCommandKey(p, key));
        break;
      case Step::Margin:  // steps 6-7
        typed = true;
        MarginEchoSend(p, key);
        SendKeyText(p, key);
        step = Step::CheckBuffer;
        break;
      case Step::CheckBuffer:  // step 8
        if (pf.channels.bytesWaiting(kSerialChannel) > 0) {
          step = Step::Receive;
          break;
        }
        // An XOFF still owed its XON with nothing waiting (an overflow, a capture that ended, a
        // screen that borrowed the capture channel): the remote must not stay held.
        if (st.XoffSent) ReleaseXoff(p);
        // Nothing typed and nothing received: sleep until a key or a byte comes.
        if (!typed) pf.events.waitForInput();
        step = Step::Top;
        break;
      case Step::Receive:  // steps 9-15
        if (std::optional<LoopStart> next = ReceiveChunk(p, displays, chunk)) {
          go(std::move(*next));
          break;
        }
        step = Step::Tail;
        break;
      case Step::Tail:  // steps 16-19
        if (!st.MacroEditActive) {
          key = pf.keyboard.poll();
          if (!key.empty()) {
            step = Step::Key;
            break;
          }
        }
        if (pf.channels.bytesWaiting(kSerialChannel) > 0) {
          step = Step::Receive;
          break;
        }
        if (st.XoffSent) ReleaseXoff(p);
        if (st.MacroEditActive) {
          go(BackToMacroEditor(p));
          break;
        }
        typed = false;
        step = Step::Top;
        break;
    }
  }
}

}  // namespace zarnok
