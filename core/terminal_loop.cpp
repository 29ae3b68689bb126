#include "core/terminal_loop.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "config/error_handler.h"
#include "core/base/error_places.h"
#include "core/display/ansi_terminal.h"
#include "core/base/byte_scan.h"
#include "core/command_keys.h"
#include "core/base/console_text.h"
#include "core/display/escape_sequences.h"
#include "core/display/ibm3101.h"
#include "core/macro_editor.h"
#include "core/split_screen.h"
#include "core/base/status_line.h"
#include "transfer/capture.h"
#include "transfer/protocol_transfer.h"
#include "transfer/transfer_keys.h"
#include "transfer/transmit.h"
#include "transfer/zmodem_start.h"

namespace zarnok {

namespace {

constexpr int kXoffThreshold = 128;  // free bytes in the receive buffer
constexpr size_t kChunk = 255;
constexpr size_t kPrinterLineLimit = 220;
constexpr int kAlarmBand = 10;
constexpr Nanos kZmodemOfferQuiet = 30 * kNanosPerSecond;

// The codes the display step must look at one by one; everything else is shown in runs. DEL,
// ESC and backspace end a run of plain text; inside an escape sequence DEL, backspace and the
// terminators end a run of the sequence.
constexpr ByteSet kEndsText{kDel, kEsc, kBackspace};

struct SequenceCodeTable {
  std::array<bool, 256> ends{};
  constexpr SequenceCodeTable() {
    for (const unsigned char c : {kDel, kBackspace, 'f', 'm', 'J', '\x0E', ']', '|', '['}) ends[c] = true;
  }
};
constexpr SequenceCodeTable kEndsSequence;

bool IsEscapeTerminator(char c) { return c != kDel && c != kBackspace && kEndsSequence.ends[static_cast<unsigned char>(c)]; }

// The first position from `i` that ends a run of an escape sequence (or the end). Sequences are
// short, so a table lookup a byte does.
size_t NextInSequence(std::string_view text, size_t i) {
  while (i < text.size() && !kEndsSequence.ends[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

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

// One code joins the escape sequence being collected; a terminator hands it to the interpreter.
// A sequence that would grow past 255 characters is given up, and this code with it: what the
// sequence held is not shown.
void CollectEscapeCode(Program& p, char c) {
  auto& st = p.st;
  if (st.EscSequence.size() >= static_cast<size_t>(kMaxText)) {
    st.EscCollecting = false;
    st.EscSequence.clear();
    return;
  }
  st.EscSequence.push_back(c);
  if (IsEscapeTerminator(c) && InterpretEscape(p)) {
    st.EscCollecting = false;
    st.EscSequence.clear();
  }
}

// Step 15 in normal mode: line feeds removed, DEL skipped, backspaces erase, escape sequences
// collected, the rest shown. Plain text and the inside of a sequence are taken in runs up to the
// next code that needs a look of its own, which is what keeps a flood cheap.
void ShowChunk(Program& p, std::string& chunk) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  RemoveByte(chunk, kLf);
  const std::string_view text(chunk);
  size_t i = 0;
  while (i < text.size()) {
    if (!st.EscCollecting) {
      const size_t end = kEndsText.findIn(text, i);
      if (end > i) screen.write(text.substr(i, end - i));
      if (end == text.size()) break;
      i = end;
    } else {
      // The codes up to the next one that matters join the sequence as far as it has room.
      const size_t end = NextInSequence(text, i);
      const size_t room = static_cast<size_t>(kMaxText) - std::min(st.EscSequence.size(), static_cast<size_t>(kMaxText));
      const size_t take = std::min(end - i, room);
      st.EscSequence.append(text.substr(i, take));
      i += take;
      if (i == text.size()) break;
      if (i < end) {  // the sequence is full: given up, with the code that found it so
        st.EscCollecting = false;
        st.EscSequence.clear();
        ++i;
        continue;
      }
    }
    const char c = text[i++];
    if (c == kDel) continue;
    if (c == kBackspace) {
      EraseLastChar(p);
      continue;
    }
    if (c == kEsc) st.EscCollecting = true;
    CollectEscapeCode(p, c);
  }
}

// Step 19: the terminal's cursor is kept for the editor's return, and the editor takes the keys.
// In split-screen mode the receive area's cursor was saved after the last chunk.
LoopStart BackToMacroEditor(Program& p) {
  if (!p.st.SplitScreenOn) SaveCursor(p);
  return ResumeMacroEditor(p);
}

void ShowAndCapture(Program& p, std::string& chunk);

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

// Steps 9-15: one chunk from the receive buffer. Returns where the loop goes on when the chunk
// started a transfer.
std::optional<LoopStart> ReceiveChunk(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::TerminalLoopReceive);
  if (ch.freeSpace(kSerialChannel) < kXoffThreshold) SendXoff(p);
  const int waiting = ch.bytesWaiting(kSerialChannel);
  if (waiting == 0) return std::nullopt;
  if (st.SplitScreenOn) SplitScreenToReceiveArea(p);
  std::string chunk = ch.read(kSerialChannel, std::min<int>(waiting, kChunk));
  std::string rest;
  const auto zmodem = TakeZmodemStart(p, chunk, &rest);
  ShowAndCapture(p, chunk);
  return StartFromZmodemHeader(p, zmodem, std::move(rest));
}

// The chunk through the strip pairs into the capture, onto the screen and to the printer.
void ShowAndCapture(Program& p, std::string& chunk) {
  auto& st = p.st;
  ApplyStripPairs(st, chunk);
  if (st.CaptureActive) CaptureReceived(p, chunk);
  // The display: the 3101's while it is on, else ANSI when chosen or the line asks for it, else
  // the escape sequences.
  if (st.Ibm3101On) {
    Ibm3101ShowChunk(p, chunk);
    return;
  }
  if (AnsiDisplayInForce(p)) {
    AnsiShowChunk(p, chunk);
    if (st.PrintoutOn) RemoveByte(chunk, kLf);  // the printer gets what it gets in the other mode
  } else {
    ShowChunk(p, chunk);
  }
  if (st.SplitScreenOn) SplitScreenToTypingLine(p);
  if (st.PrintoutOn) FeedPrinter(p, chunk);
}

}  // namespace

void ShowReceivedChunk(Program& p, std::string& chunk) { ShowChunk(p, chunk); }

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
  enum class Step { Top, Key, Margin, CheckBuffer, Receive, Tail };
  Step step = start.entry == LoopEntry::MarginStep    ? Step::Margin
              : start.entry == LoopEntry::ReceiveStep ? Step::Receive
                                                      : Step::Top;
  std::string key = std::move(start.keyText);
  bool typed = false;  // something was typed in this pass, so more may follow at once
  auto go = [&](LoopStart next) {
    key = std::move(next.keyText);
    step = next.entry == LoopEntry::MarginStep    ? Step::Margin
           : next.entry == LoopEntry::ReceiveStep ? Step::Receive
                                                  : Step::Top;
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
        if (std::optional<LoopStart> next = ReceiveChunk(p)) {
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
