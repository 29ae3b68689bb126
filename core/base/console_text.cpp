/*
 * Writes text to the screen, switches its colours, and converts between numbers and text for the
 * console. The colour and cursor helpers work through the shared state. It holds a single saved
 * cursor position, so a second SaveCursor replaces what RestoreCursor would have gone back to.
 */
#include "core/base/console_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

#include "platform/error.h"

namespace zarnok {

void Print(Program& p, std::string_view text) { p.pf.screen.write(text); }

void PrintLine(Program& p, std::string_view text) {
  p.pf.screen.write(text);
  p.pf.screen.write(kCr);
}

void Beep(Program& p) { p.pf.sound.beep(); }

void EndOpenLine(Program& p) {
  if (p.pf.screen.col() != 1) PrintLine(p);
}

void SetNormalColors(Program& p) { p.pf.screen.setColors(p.st.ForegroundColor, p.st.BackgroundColor); }
void SetReverseColors(Program& p) {
  // The mask keeps the background within 0-7: a foreground of 14 becomes a background of 6.
  p.pf.screen.setColors(p.st.BackgroundColor, p.st.ForegroundColor & 7);
}
void SetAlertColors(Program& p) { p.pf.screen.setColors(p.st.HighlightColor, p.st.BackgroundColor); }

void PrintControlMark(Program& p, char c) {
  SetAlertColors(p);
  p.pf.screen.write(static_cast<char>(static_cast<unsigned char>(c) + 64));
  SetNormalColors(p);
}

void SaveCursor(Program& p) {
  p.st.SavedRow = p.pf.screen.row();
  p.st.SavedCol = p.pf.screen.col();
}

void RestoreCursor(Program& p) { p.pf.screen.locate(p.st.SavedRow, p.st.SavedCol); }

void SilentTone(Program& p, double ticks) { p.pf.sound.tone(Sound::kSilence, ticks); }

void Pause(Program& p, double ticks) {
  SilentTone(p, ticks);
  // The second tone has to wait for the first to end, and that wait is what holds the caller.
  SilentTone(p, 1);
}

std::string NumberString(long value) {
  return (value < 0 ? "-" : " ") + std::to_string(value < 0 ? -value : value);
}

std::string NumberText(long value) { return NumberString(value) + " "; }

double NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string num;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) num += text[i++];
  bool digits = false;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    num += text[i++];
    digits = true;
  }
  if (i < text.size() && text[i] == '.') {
    num += text[i++];
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
      num += text[i++];
      digits = true;
    }
  }
  // A sign or a point without digits is no number, so "-." gives 0.
  if (!digits) return 0;
  // D marks an exponent just as E does, but strtod does not know it, so it is rewritten as e:
  // "1.5D2" gives 150.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    std::string exp = "e";
    size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) exp += text[j++];
    bool exp_digits = false;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) {
      exp += text[j++];
      exp_digits = true;
    }
    // An exponent without digits is dropped, so "3E+" reads as 3.
    if (exp_digits) num += exp;
  }
  return std::strtod(num.c_str(), nullptr);
}

int WholeNumber(std::string_view text) {
  const double v = std::round(NumericValue(text));
  // The limits are applied before the cast, because converting an out-of-range double to int is
  // undefined: "1E999" becomes infinity and gives 32767.
  if (!(v >= -32768)) return -32768;
  if (v > 32767) return 32767;
  return static_cast<int>(v);
}

std::string BoxBorder(char left, char fill, char right) { return left + std::string(38, fill) + right; }

std::string BoxLine(std::string_view text) {
  std::string line(text);
  // This also cuts longer text to 38 characters, which keeps the box's right edge in line.
  line.resize(38, ' ');
  return kBoxBar + line + kBoxBar;
}

void AppendText(std::string& text, std::string_view more) {
  // A text of 250 characters can take 5 more; a sixth raises the error.
  if (text.size() + more.size() > static_cast<size_t>(kMaxText)) RaiseError(err::kTextTooLong);
  text.append(more);
}

}  // namespace zarnok
