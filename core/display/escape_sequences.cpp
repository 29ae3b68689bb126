#include "core/display/escape_sequences.h"

#include <array>

#include "core/base/error_places.h"
#include "core/base/console_line.h"
#include "core/base/console_text.h"

namespace zarnok {

namespace {

// Console colours of the escape codes 30-37 and 40-47 (black, red, green, yellow, blue,
// magenta, cyan, white).
constexpr std::array<int, 8> kColourMap = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kBright = 8;
constexpr int kBlink = 16;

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

// ESC [ r r ; c c f. A position off the screen goes to the nearest one on it.
void PositionCursor(Program& p, const std::string& seq) {
  const long n = static_cast<long>(seq.size());
  p.pf.screen.locateClamped(FieldValue(seq, n - 5), FieldValue(seq, n - 2));
}

// ESC [ p1 p1 ; p2 p2 ; ... m (or J): colours, bright, blink, clear.
void SetAttributes(Program& p, const std::string& seq) {
  auto& st = p.st;
  const std::size_t fields = seq.size() / 3;
  for (std::size_t i = 1; i <= fields; ++i) {
    const int value = FieldValue(seq, static_cast<long>(3 * i));
    if (value >= 30 && value <= 37) {
      st.ForegroundColor = kColourMap[static_cast<std::size_t>(value - 30)];
    } else if (value >= 40 && value <= 47) {
      st.BackgroundColor = kColourMap[static_cast<std::size_t>(value - 40)];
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
      p.pf.screen.clear();
    }
  }
  // A default foreground that is bright already, made bright and blinking, adds up past the
  // last colour: the console keeps the colours it has then.
  p.pf.screen.trySetColors(st.SgrBright + st.ForegroundColor + st.SgrBlink, st.BackgroundColor);
}

// ESC [ m m ; b b ; a a ; v v ]: screen mode, colour switch, active page, visible page. What the
// console lacks (another mode, a fifth page) is ignored.
void SetDisplayMode(Program& p, const std::string& seq) {
  const long n = static_cast<long>(seq.size());
  p.pf.screen.trySetMode(FieldValue(seq, n - 11), FieldValue(seq, n - 8), FieldValue(seq, n - 5),
                         FieldValue(seq, n - 2));
}

// ESC [ tune 14: everything between "[" and the terminator.
void PlayMusic(Program& p, const std::string& seq) {
  p.pf.sound.playTune(std::string_view(seq).substr(2, seq.size() - 3));
}

// ESC ... |: the user's answer goes down the line.
void InputRequest(Program& p) {
  Print(p, "? ");
  const std::string answer = ReadConsoleLine(p);
  PlaceScope place(Place::TerminalLoopSend);
  p.pf.channels.print(kSerialChannel, answer + kCr);
}

}  // namespace

bool InterpretEscape(Program& p) {
  const std::string& seq = p.st.EscSequence;
  if (seq.empty()) return true;
  const char t = seq.back();
  if (t == '[') return false;  // ESC [ begins every longer sequence; collecting goes on
  if (seq.size() == 2) return true;  // ESC directly followed by a terminator
  switch (t) {
    case 'f': PositionCursor(p, seq); break;
    case 'm':
    case 'J': SetAttributes(p, seq); break;
    case 14: PlayMusic(p, seq); break;
    case ']': SetDisplayMode(p, seq); break;
    case '|': InputRequest(p); break;
    default: break;
  }
  return true;
}

}  // namespace zarnok
