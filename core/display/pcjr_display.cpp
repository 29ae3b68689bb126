#include "core/display/pcjr_display.h"

#include <algorithm>
#include <array>

#include "core/base/byte_scan.h"

namespace zarnok {

namespace {

constexpr int kBright = 8;
constexpr int kBlink = 16;
constexpr std::string_view kEraseLastChar = "\x1D \x1D";

// The codes the display must look at one by one; everything else is shown in runs. Any control
// code and DEL end a run of plain text (the run is all glyphs); inside an escape sequence line
// feed, DEL, backspace and the terminators end a run of the sequence.

struct SequenceCodeTable {
  std::array<bool, 256> ends{};
  constexpr SequenceCodeTable() {
    for (const unsigned char c : {kLf, kDel, kBackspace, 'f', 'm', 'J', '\x0E', ']', '|', '['}) ends[c] = true;
  }
};
constexpr SequenceCodeTable kEndsSequence;

bool IsEscapeTerminator(char c) {
  return c != kLf && c != kDel && c != kBackspace && kEndsSequence.ends[static_cast<unsigned char>(c)];
}

// The first position from `i` that ends a run of an escape sequence (or the end). Sequences are
// short, so a table lookup a byte does.
std::size_t NextInSequence(std::string_view text, std::size_t i) {
  while (i < text.size() && !kEndsSequence.ends[static_cast<unsigned char>(text[i])]) ++i;
  return i;
}

// The value of the two characters at 1-based positions `first` and `first` + 1: the number their
// leading digits form, 0 when the first is no digit. Positions outside the sequence hold
// nothing, so a field that falls (partly) outside a short sequence reads what is there.
int FieldValue(const std::string& seq, long first) {
  int value = 0;
  for (long pos = first; pos < first + 2; ++pos) {
    if (pos < 1 || pos > static_cast<long>(seq.size())) {
      if (pos < 1) continue;  // before the start: the field begins later
      break;
    }
    const char c = seq[static_cast<std::size_t>(pos - 1)];
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

// Line feeds and DEL skipped (the screen starts a new line at the carriage return alone),
// backspaces erase, escape sequences collected, the rest shown. Plain text and the inside of a
// sequence are taken in runs up to the next code that needs a look of its own, which is what
// keeps a flood cheap.
void PcjrDisplay::show(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    if (!st_.EscCollecting) {
      const std::size_t end = FindControlOrDel(text, i);
      if (end > i) screen_.writeGlyphs(text.substr(i, end - i));  // no control code among them
      if (end == text.size()) break;
      i = end;
    } else {
      // The codes up to the next one that matters join the sequence as far as it has room.
      const std::size_t end = NextInSequence(text, i);
      const std::size_t room = static_cast<std::size_t>(kMaxText) - std::min(st_.EscSequence.size(), static_cast<std::size_t>(kMaxText));
      const std::size_t take = std::min(end - i, room);
      st_.EscSequence.append(text.substr(i, take));
      i += take;
      if (i == text.size()) break;
      if (i < end) {  // the sequence is full: given up, with the code that found it so
        st_.EscCollecting = false;
        st_.EscSequence.clear();
        ++i;
        continue;
      }
    }
    const char c = text[i++];
    if (c == kLf || c == kDel) continue;
    if (c == kBackspace) {
      screen_.write(kEraseLastChar);
      continue;
    }
    if (c == kEsc) {
      st_.EscCollecting = true;
    } else if (!st_.EscCollecting) {
      screen_.write(std::string_view(&c, 1));  // the console's own control codes and glyphs
      continue;
    }
    collect(c);
  }
}

// One code joins the escape sequence being collected; a terminator hands it to the interpreter.
// A sequence that would grow past 255 characters is given up, and this code with it: what the
// sequence held is not shown.
void PcjrDisplay::collect(char c) {
  if (st_.EscSequence.size() >= static_cast<std::size_t>(kMaxText)) {
    st_.EscCollecting = false;
    st_.EscSequence.clear();
    return;
  }
  st_.EscSequence.push_back(c);
  if (IsEscapeTerminator(c) && interpret()) {
    st_.EscCollecting = false;
    st_.EscSequence.clear();
  }
}

// Acts on EscSequence, which ends in a terminator. Returns true when the sequence has ended;
// only "[" lets the collection go on.
bool PcjrDisplay::interpret() {
  const std::string& seq = st_.EscSequence;
  const char t = seq.back();
  if (t == '[') return false;  // ESC [ begins every longer sequence; collecting goes on
  if (seq.size() == 2) return true;  // ESC directly followed by a terminator
  switch (t) {
    case 'f': positionCursor(seq); break;
    case 'm':
    case 'J': setAttributes(seq); break;
    case 14: out_.playTune(std::string_view(seq).substr(2, seq.size() - 3)); break;  // ESC [ tune 14
    case ']': setDisplayMode(seq); break;
    case '|': inputRequest(); break;
    default: break;
  }
  return true;
}

// ESC [ r r ; c c f. A position off the screen goes to the nearest one on it.
void PcjrDisplay::positionCursor(const std::string& seq) {
  const long n = static_cast<long>(seq.size());
  screen_.locateClamped(FieldValue(seq, n - 5), FieldValue(seq, n - 2));
}

// ESC [ p1 p1 ; p2 p2 ; ... m (or J): colours, bright, blink, clear.
void PcjrDisplay::setAttributes(const std::string& seq) {
  auto& st = st_;
  const std::size_t fields = seq.size() / 3;
  for (std::size_t i = 1; i <= fields; ++i) {
    const int value = FieldValue(seq, static_cast<long>(3 * i));
    if (value >= 30 && value <= 37) {
      st.ForegroundColor = PcColourOfAnsi(value - 30);
    } else if (value >= 40 && value <= 47) {
      st.BackgroundColor = PcColourOfAnsi(value - 40);
    } else if (value == 0) {
      st.ForegroundColor = st.BaseForeground;
      st.BackgroundColor = st.BaseBackground;
      st.SgrBright = 0;
      st.SgrBlink = 0;
    } else if (value == 1) {
      st.SgrBright = kBright;
    } else if (value == 5) {
      st.SgrBlink = kBlink;
    } else if (value == 2) {
      screen_.clear();
    }
  }
  // A default foreground that is bright already, made bright and blinking, adds up past the
  // last colour: the console keeps the colours it has then.
  screen_.trySetColors(st.SgrBright + st.ForegroundColor + st.SgrBlink, st.BackgroundColor);
}

// ESC [ m m ; b b ; a a ; v v ]: screen mode, colour switch, active page, visible page. What the
// console lacks (another mode, a fifth page) is ignored.
void PcjrDisplay::setDisplayMode(const std::string& seq) {
  const long n = static_cast<long>(seq.size());
  screen_.trySetMode(FieldValue(seq, n - 11), FieldValue(seq, n - 8), FieldValue(seq, n - 5), FieldValue(seq, n - 2));
}

// ESC ... |: the user's answer goes down the line.
void PcjrDisplay::inputRequest() {
  screen_.write("? ");
  out_.reply(out_.readLine() + kCr);
}

}  // namespace zarnok
