#include "core/display/ansi_display.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarnok {

namespace {

constexpr int kLastRow = TextScreen::kScrollRows;  // the ANSI screen is rows 1-24
constexpr int kLastCol = TextScreen::kCols;
constexpr std::size_t kAreaCells = static_cast<std::size_t>(kLastRow) * TextScreen::kCols;
constexpr std::size_t kMaxParams = 32;
constexpr int kMaxParamValue = 9999;
constexpr std::size_t kControlStringLimit = kMaxText;
constexpr std::size_t kTuneLimit = kMaxText;
constexpr char kMusicEnd = 14;

// Bytes that text mode cannot simply draw: the control codes and DEL.
constexpr std::array<bool, 256> kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 32; ++c) t[static_cast<std::size_t>(c)] = true;
  t[127] = true;
  return t;
}();

bool IsSpecial(char c) { return kSpecial[static_cast<unsigned char>(c)]; }

// The first byte in [p, end) that text mode cannot simply draw, or end: sixteen at a time where
// the processor compares that many at once.
const char* FindSpecial(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i below_32 = _mm_set1_epi8(31);
  const __m128i del = _mm_set1_epi8(127);
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32);  // v <= 31
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, _mm_cmpeq_epi8(v, del))));
    if (bits != 0) return p + __builtin_ctz(bits);
  }
#endif
  while (p < end && !IsSpecial(*p)) ++p;
  return p;
}

// Characters a tune in the music language is made of.
constexpr std::array<bool, 256> kTuneChar = [] {
  std::array<bool, 256> t{};
  for (const char* p = "ABCDEFGLMNOPSTXabcdefglmnopstx0123456789 #+-.;<>="; *p != 0; ++p)
    t[static_cast<unsigned char>(*p)] = true;
  return t;
}();

bool IsTuneChar(char c) { return kTuneChar[static_cast<unsigned char>(c)]; }

// Final bytes that may be a tune's first letter when ESC [ stands right before them.
bool MayStartTune(char final) { return final != 0 && std::strchr("ABCDEFGLMNOPSTX", final) != nullptr; }

bool IsParameterByte(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool IsIntermediateByte(unsigned char c) { return c >= 0x20 && c <= 0x2F; }
bool IsFinalByte(unsigned char c) { return c >= 0x40 && c <= 0x7E; }

// A control sequence taken apart: ESC [, an optional private marker, numbers, the final byte.
struct Parsed {
  bool valid = false;
  char marker = 0;  // '?', '=', '>' or 0
  char final = 0;
  std::size_t count = 0;                     // parameters given (an empty list counts 0)
  std::array<int, kMaxParams> values;        // the first `count`; -1: left out
  int value(std::size_t i, int fallback) const { return i < count && values[i] >= 0 ? values[i] : fallback; }
  // ECMA-48's counts: left out or 0 mean 1.
  int countAt(std::size_t i) const { return std::max(1, value(i, 1)); }
};

Parsed Parse(std::string_view seq) {
  Parsed p;
  p.final = seq.back();
  std::string_view body = seq.substr(2, seq.size() - 3);
  if (!body.empty() && (body[0] == '?' || body[0] == '=' || body[0] == '>')) {
    p.marker = body[0];
    body.remove_prefix(1);
  }
  if (body.empty()) {
    p.valid = true;
    return p;
  }
  int value = -1;
  for (const char c : body) {
    if (c >= '0' && c <= '9') {
      value = std::min(kMaxParamValue, (value < 0 ? 0 : value * 10) + (c - '0'));
    } else if (c == ';') {
      if (p.count < kMaxParams) p.values[p.count++] = value;
      value = -1;
    } else {
      return p;  // a marker inside, ':' or an intermediate byte: not one we know
    }
  }
  if (p.count < kMaxParams) p.values[p.count++] = value;
  p.valid = true;
  return p;
}

class Interpreter {
 public:
  Interpreter(SharedState& st, TextScreen& screen, DisplayOutlet& out) : st_(st), a_(st.Ansi), screen_(screen), out_(out) {}

  void run(std::string_view chunk) {
    begin(chunk.size());
    std::size_t i = 0;
    while (i < chunk.size()) i = step(chunk, i);
    end();
  }

 private:
  // --- the chunk's frame ---------------------------------------------------------------------

  void begin(std::size_t received) {
    a_.ReplyCredit = static_cast<int>(std::min<std::size_t>(kAnsiReplyCredit, a_.ReplyCredit + received));
    // The program's own screens may have left the cursor on row 25.
    if (screen_.row() > kLastRow) screen_.locate(kLastRow, screen_.col());
    // A tune in doubt is given up when something else has written to the screen meanwhile:
    // putting the rows back would take that away.
    if (a_.Mode == AnsiMode::Tune && !areaIs(a_.RowsShown, a_.RowShown, a_.ColShown)) a_.Mode = AnsiMode::Text;
    applyDrawingColours();
  }

  void end() {
    if (a_.Mode == AnsiMode::Tune) keepArea(&a_.RowsShown, &a_.RowShown, &a_.ColShown);
    // The program's own screens take the board's colours, without its reverse or concealed text.
    screen_.trySetColors(boardForeground() + blink(), st_.BackgroundColor & 7);
    screen_.setCursorVisible(!a_.CursorHidden);
  }

  // --- one step of the byte stream; returns where the next one starts --------------------------

  std::size_t step(std::string_view chunk, std::size_t i) {
    const char c = chunk[i];
    const auto u = static_cast<unsigned char>(c);
    switch (a_.Mode) {
      case AnsiMode::Text: return text(chunk, i);
      case AnsiMode::Escape:
        if (c == '[') {
          a_.Sequence.push_back(c);
          a_.Mode = AnsiMode::Csi;
        } else if (c == '7' || c == '8' || c == 'D' || c == 'E' || c == 'H' || c == 'M') {
          a_.Mode = AnsiMode::Text;
          escape(c);
        } else if (c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_') {
          a_.Mode = AnsiMode::ControlString;
          a_.StringLength = 0;
        } else if (IsIntermediateByte(u)) {
          a_.Mode = AnsiMode::EscapeIntermediate;
        } else if (u >= 0x30 && u <= 0x7E) {
          a_.Mode = AnsiMode::Text;  // an escape sequence we do not know: dropped
        } else {
          return abandon(i);
        }
        return i + 1;
      case AnsiMode::EscapeIntermediate:
        if (IsIntermediateByte(u)) return i + 1;
        if (u >= 0x30 && u <= 0x7E) {
          a_.Mode = AnsiMode::Text;
          return i + 1;
        }
        return abandon(i);
      case AnsiMode::Csi: return controlSequence(chunk, i);
      case AnsiMode::CsiDropped:
        if (IsParameterByte(u) || IsIntermediateByte(u)) return i + 1;
        if (IsFinalByte(u)) {
          a_.Mode = AnsiMode::Text;
          return i + 1;
        }
        return abandon(i);
      case AnsiMode::ControlString:
        if (c == kBell) {
          a_.Mode = AnsiMode::Text;
        } else if (c == kEsc) {
          a_.Mode = AnsiMode::ControlStringEscape;
        } else if (static_cast<std::size_t>(++a_.StringLength) >= kControlStringLimit) {
          a_.Mode = AnsiMode::Text;  // a string that never ends does not hide the text after it
        }
        return i + 1;
      case AnsiMode::ControlStringEscape:
        if (c == '\\') {
          a_.Mode = AnsiMode::Text;
          return i + 1;
        }
        a_.Mode = AnsiMode::Escape;  // the string ended without its terminator; ESC starts anew
        a_.Sequence.assign(1, kEsc);
        return i;
      case AnsiMode::Tune: return tune(chunk, i);
    }
    return i + 1;
  }

  // ESC [ and what follows: the parameter and intermediate bytes collected in one go, then the
  // final byte acts.
  std::size_t controlSequence(std::string_view chunk, std::size_t i) {
    std::size_t end = i;
    while (end < chunk.size() && (IsParameterByte(static_cast<unsigned char>(chunk[end])) ||
                                  IsIntermediateByte(static_cast<unsigned char>(chunk[end]))))
      ++end;
    const bool final = end < chunk.size() && IsFinalByte(static_cast<unsigned char>(chunk[end]));
    const std::size_t length = a_.Sequence.size() + (end - i) + (final ? 1 : 0);
    if (length > kAnsiSequenceLimit) {
      a_.Mode = AnsiMode::CsiDropped;
      a_.Sequence.clear();
      return end;  // the dropped sequence's final byte, or what breaks it off, comes next
    }
    a_.Sequence.append(chunk.substr(i, end - i));
    if (end == chunk.size()) return end;  // the rest comes with the next chunk
    if (!final) return abandon(end);
    a_.Sequence.push_back(chunk[end]);
    const std::string seq = std::move(a_.Sequence);
    a_.Sequence.clear();
    execute(seq);
    return end + 1;
  }

  // A sequence broken off by a byte that cannot belong to it: dropped, and the byte is read
  // again as text.
  std::size_t abandon(std::size_t i) {
    a_.Mode = AnsiMode::Text;
    a_.Sequence.clear();
    return i;
  }

  // --- text --------------------------------------------------------------------------------

  std::size_t text(std::string_view chunk, std::size_t i) {
    const auto end = static_cast<std::size_t>(FindSpecial(chunk.data() + i, chunk.data() + chunk.size()) - chunk.data());
    if (end > i) {
      writeText(chunk.substr(i, end - i));
      return end;
    }
    if (chunk[i] == kEsc) {
      if (const std::size_t whole = wholeSequence(chunk, i)) {
        execute(chunk.substr(i, whole));
        return i + whole;
      }
    }
    control(chunk[i]);
    return i + 1;
  }

  // The length of a complete control sequence of at most 64 bytes at chunk[i], or 0 (it is
  // longer, broken off, or goes on in the next chunk: collected byte by byte instead).
  static std::size_t wholeSequence(std::string_view chunk, std::size_t i) {
    const std::size_t limit = std::min(chunk.size(), i + kAnsiSequenceLimit);
    if (i + 2 >= limit || chunk[i + 1] != '[') return 0;
    for (std::size_t k = i + 2; k < limit; ++k) {
      const auto u = static_cast<unsigned char>(chunk[k]);
      if (IsFinalByte(u)) return k + 1 - i;
      if (!IsParameterByte(u) && !IsIntermediateByte(u)) return 0;
    }
    return 0;
  }

  // Text at the cursor. Past column 80 it wraps at once, to the next row (scrolling the region
  // when the row is the region's last); with auto-wrap off every character past the row's end
  // takes column 80.
  void writeText(std::string_view text) {
    if (text.empty()) return;
    a_.LastGraphic = static_cast<unsigned char>(text.back());
    if (a_.AutoWrapOn && a_.RegionTop == 1 && a_.RegionBottom == kLastRow) {
      screen_.writeGlyphs(text);  // the screen's own wrap is this one
      return;
    }
    while (!text.empty()) {
      const auto room = static_cast<std::size_t>(kLastCol - screen_.col() + 1);
      if (text.size() < room) {
        screen_.writeGlyphs(text);
        return;
      }
      screen_.writeGlyphs(text.substr(0, room - 1));
      if (!a_.AutoWrapOn) {
        putAtLastColumn(text.back());
        return;
      }
      putAtLastColumn(text[room - 1]);
      screen_.locate(screen_.row(), 1);
      lineFeed();
      text.remove_prefix(room);
    }
  }

  void putAtLastColumn(char c) {
    const int row = screen_.row();
    screen_.fillRect(row, kLastCol, row, kLastCol, TextScreen::Cell{static_cast<std::uint8_t>(c), screen_.attribute()});
    screen_.locate(row, kLastCol);
  }

  void control(char c) {
    const int row = screen_.row();
    const int col = screen_.col();
    if (a_.ControlGlyphsOn && ShownUnderControlGlyphs(c)) {
      writeText(std::string_view(&c, 1));
      return;
    }
    if (c != kEsc) a_.LastGraphic = -1;  // a sequence decides for itself when it ends
    switch (c) {
      case kEsc:
        a_.Mode = AnsiMode::Escape;
        a_.Sequence.assign(1, kEsc);
        break;
      case kCr: screen_.locate(row, 1); break;
      case kLf: lineFeed(); break;
      case kBackspace:
        if (col > 1) screen_.locate(row, col - 1);
        break;
      case '\t': forwardTabs(1); break;
      case kBell: screen_.write(c); break;  // the console's beep
      case '\f':
        screen_.clearRows(1, kLastRow);
        screen_.locate(1, 1);
        break;
      case 0:
      case kDel: break;  // padding
      default: writeText(std::string_view(&c, 1));
    }
  }

  // Under SGR 11 every control code shows its glyph, except those the line cannot do without:
  // the padding, the moves of the cursor, the form feed and ESC (as the PC consoles that read
  // SGR 10 and 11 do).
  static bool ShownUnderControlGlyphs(char c) {
    return c != 0 && c != kDel && c != kBackspace && c != kLf && c != '\f' && c != kCr && c != kEsc;
  }

  // Down a row; on the region's last row the region scrolls up instead. Below the region, the
  // cursor stops at row 24.
  void lineFeed() {
    const int row = screen_.row();
    if (row == a_.RegionBottom) {
      screen_.scrollRowsUp(a_.RegionTop, a_.RegionBottom);
    } else if (row < kLastRow) {
      screen_.locate(row + 1, screen_.col());
    }
  }

  // Up a row; on the region's first row the region scrolls down instead.
  void reverseIndex() {
    const int row = screen_.row();
    if (row == a_.RegionTop) {
      screen_.scrollRowsDown(a_.RegionTop, a_.RegionBottom);
    } else if (row > 1) {
      screen_.locate(row - 1, screen_.col());
    }
  }

  // ESC and one byte.
  void escape(char c) {
    a_.LastGraphic = -1;
    switch (c) {
      case '7': saveCursor(); break;
      case '8': restoreCursor(); break;
      case 'D': lineFeed(); break;
      case 'E':
        screen_.locate(screen_.row(), 1);
        lineFeed();
        break;
      case 'H': a_.TabStops[static_cast<std::size_t>(screen_.col())] = true; break;
      case 'M': reverseIndex(); break;
      default: break;
    }
  }

  // --- control sequences -------------------------------------------------------------------

  void execute(std::string_view seq) {
    a_.Mode = AnsiMode::Text;
    const Parsed p = Parse(seq);
    if (p.valid && p.marker == '?') {
      if (p.final == 'h' || p.final == 'l') setPrivateModes(p, p.final == 'h');
    } else if (p.valid && p.marker == 0) {
      if (mayBeTune(p)) {
        startTune(p);
      } else {
        act(p);
      }
    }
    a_.LastGraphic = -1;  // a repeat repeats only the character right before it
  }

  void setPrivateModes(const Parsed& p, bool on) {
    for (std::size_t k = 0; k < p.count; ++k) {
      switch (p.values[k]) {
        case 7: a_.AutoWrapOn = on; break;
        case 25: a_.CursorHidden = !on; break;
        case 33: screen_.setBrightBackgrounds(on); break;  // iCE colours: blink is a bright background
        default: break;
      }
    }
  }

  // ESC[M and ESC[N with at most a number before them, and ESC[ directly followed by a letter
  // a tune can start with, may be followed by a tune and the code 14.
  static bool mayBeTune(const Parsed& p) {
    if (p.final == 'M' || p.final == 'N') return p.count <= 1;
    return p.count == 0 && MayStartTune(p.final);
  }

  void act(const Parsed& p) {
    const int row = screen_.row();
    const int col = screen_.col();
    const int n = p.countAt(0);
    switch (p.final) {
      case 'A': cursorUp(n); break;
      case 'B': cursorDown(n); break;
      case 'C': moveTo(row, col + n); break;
      case 'D': moveTo(row, col - n); break;
      case 'E':
        screen_.locate(row, 1);
        cursorDown(n);
        break;
      case 'F':
        screen_.locate(row, 1);
        cursorUp(n);
        break;
      case 'G':
      case '`': moveTo(row, n); break;
      case 'd': moveTo(n, col); break;
      case 'H':
      case 'f': moveTo(n, p.countAt(1)); break;
      case 'I': forwardTabs(n); break;
      case 'Z': backTabs(n); break;
      case 'g': clearTabStops(p.value(0, 0)); break;
      case 'J': eraseDisplay(p.value(0, 0)); break;
      case 'K': eraseLine(p.value(0, 0)); break;
      case 'X': screen_.clearColumns(row, col, col + std::min(n, kLastCol) - 1); break;
      case '@': screen_.insertCells(row, col, n); break;
      case 'P': screen_.deleteCells(row, col, n); break;
      case 'L': insertLines(n); break;
      case 'M': deleteLines(n); break;
      case 'S':
        if (p.count <= 1) screen_.scrollRowsUp(a_.RegionTop, a_.RegionBottom, n);
        break;
      case 'T':  // with more parameters, xterm's mouse tracking
        if (p.count <= 1) screen_.scrollRowsDown(a_.RegionTop, a_.RegionBottom, n);
        break;
      case 'b': repeatLastCharacter(n); break;
      case 'r': setScrollRegion(p); break;
      case 'm': selectGraphicRendition(p); break;
      case 'n':
        if (p.value(0, -1) == 6) {
          reply("\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "R");
        } else if (p.value(0, -1) == 5) {
          reply("\x1b[0n");
        }
        break;
      case 'c':
        if (p.value(0, 0) == 0) reply("\x1b[?1;0c");  // a VT101 with no options: plain ANSI
        break;
      case 's': saveCursor(); break;
      case 'u': restoreCursor(); break;
      default: break;  // not one we know: dropped
    }
  }

  void moveTo(int row, int col) { screen_.locateClamped(row, col, kLastRow); }

  // Up and down stop at the region's edge when the cursor is inside it, else at the screen's.
  void cursorUp(int n) {
    const int row = screen_.row();
    const int top = row >= a_.RegionTop ? a_.RegionTop : 1;
    moveTo(std::max(row - n, top), screen_.col());
  }
  void cursorDown(int n) {
    const int row = screen_.row();
    const int bottom = row <= a_.RegionBottom ? a_.RegionBottom : kLastRow;
    moveTo(std::min(row + n, bottom), screen_.col());
  }

  // --- tab stops ---------------------------------------------------------------------------

  // To the next tab stop, n times; past the last one, to column 80.
  void forwardTabs(int n) {
    int col = screen_.col();
    for (; n > 0 && col < kLastCol; --n) {
      do ++col;
      while (col < kLastCol && !a_.TabStops[static_cast<std::size_t>(col)]);
    }
    screen_.locate(screen_.row(), col);
  }

  // To the tab stop before, n times; before the first one, to column 1.
  void backTabs(int n) {
    int col = screen_.col();
    for (; n > 0 && col > 1; --n) {
      do --col;
      while (col > 1 && !a_.TabStops[static_cast<std::size_t>(col)]);
    }
    screen_.locate(screen_.row(), col);
  }

  void clearTabStops(int how) {
    if (how == 0) a_.TabStops[static_cast<std::size_t>(screen_.col())] = false;
    if (how == 3) a_.TabStops.fill(false);
  }

  // --- lines and the scrolling region ------------------------------------------------------

  // ESC[top;bottom r: 0 or left out are the screen's edges, a bottom past row 24 is row 24; a
  // region needs two rows at least (else nothing changes). The cursor goes home.
  void setScrollRegion(const Parsed& p) {
    const int top = std::max(1, p.value(0, 1));
    int bottom = p.value(1, 0);
    if (bottom <= 0 || bottom > kLastRow) bottom = kLastRow;
    if (top >= bottom) return;
    a_.RegionTop = top;
    a_.RegionBottom = bottom;
    screen_.locate(1, 1);
  }

  // Lines come in or go at the cursor's row, within the region; outside it nothing happens.
  void insertLines(int n) {
    const int row = screen_.row();
    if (row < a_.RegionTop || row > a_.RegionBottom) return;
    screen_.scrollRowsDown(row, a_.RegionBottom, n);
    screen_.locate(row, 1);
  }
  void deleteLines(int n) {
    const int row = screen_.row();
    if (row < a_.RegionTop || row > a_.RegionBottom) return;
    screen_.scrollRowsUp(row, a_.RegionBottom, n);
    screen_.locate(row, 1);
  }

  // ESC[n b: the character just drawn, n more times, no further than the end of its row (so a
  // few bytes can never draw more than a row).
  void repeatLastCharacter(int n) {
    if (a_.LastGraphic < 0) return;
    const int room = kLastCol - screen_.col() + 1;
    const std::string copies(static_cast<std::size_t>(std::min(n, room)), static_cast<char>(a_.LastGraphic));
    writeText(copies);
  }

  void saveCursor() {
    a_.SavedRow = screen_.row();
    a_.SavedCol = screen_.col();
  }
  void restoreCursor() { moveTo(a_.SavedRow, a_.SavedCol); }

  void eraseDisplay(int how) {
    const int row = screen_.row();
    const int col = screen_.col();
    switch (how) {
      case 0:
        screen_.clearColumns(row, col, kLastCol);
        screen_.clearRows(row + 1, kLastRow);
        break;
      case 1:
        screen_.clearRows(1, row - 1);
        screen_.clearColumns(row, 1, col);
        break;
      case 2:  // and home, as DOS did
        screen_.clearRows(1, kLastRow);
        screen_.locate(1, 1);
        break;
      default: break;
    }
  }

  void eraseLine(int how) {
    const int row = screen_.row();
    const int col = screen_.col();
    switch (how) {
      case 0: screen_.clearColumns(row, col, kLastCol); break;
      case 1: screen_.clearColumns(row, 1, col); break;
      case 2: screen_.clearColumns(row, 1, kLastCol); break;
      default: break;
    }
  }

  // --- colours -----------------------------------------------------------------------------

  void selectGraphicRendition(const Parsed& p) {
    const std::size_t n = std::max<std::size_t>(p.count, 1);
    for (std::size_t k = 0; k < n; ++k) {
      const int v = p.value(k, 0);
      if (v >= 30 && v <= 37) {
        st_.ForegroundColor = PcColourOfAnsi(v - 30);
      } else if (v >= 40 && v <= 47) {
        st_.BackgroundColor = PcColourOfAnsi(v - 40);
      } else {
        switch (v) {
          case 0:
            st_.ForegroundColor = st_.BaseForeground;
            st_.BackgroundColor = st_.BaseBackground;
            st_.SgrBright = 0;
            st_.SgrBlink = 0;
            a_.Reverse = false;
            a_.Concealed = false;
            break;
          case 1: st_.SgrBright = 8; break;
          case 4:
          case 24: break;  // underline: a colour screen has none
          case 5: st_.SgrBlink = 16; break;
          case 7: a_.Reverse = true; break;
          case 8: a_.Concealed = true; break;
          case 10: a_.ControlGlyphsOn = false; break;
          case 11: a_.ControlGlyphsOn = true; break;
          case 22: st_.SgrBright = 0; break;
          case 25: st_.SgrBlink = 0; break;
          case 27: a_.Reverse = false; break;
          case 28: a_.Concealed = false; break;
          case 39: st_.ForegroundColor = st_.BaseForeground; break;
          case 49: st_.BackgroundColor = st_.BaseBackground; break;
          default: break;
        }
      }
    }
    applyDrawingColours();
  }

  int boardForeground() const { return (st_.ForegroundColor & 15) | (st_.SgrBright & 8); }
  // 16 when the text blinks: by the board's choice, or in the program's own colour.
  int blink() const { return (st_.ForegroundColor | st_.SgrBlink) & 16; }

  void applyDrawingColours() {
    int fg = boardForeground();
    int bg = st_.BackgroundColor & 7;
    if (a_.Reverse) {
      const int shown_bg = fg & 7;
      fg = bg | (st_.SgrBright & 8);
      bg = shown_bg;
    }
    if (a_.Concealed) fg = bg;
    screen_.trySetColors(fg + blink(), bg);
  }

  // --- replies -----------------------------------------------------------------------------

  void reply(const std::string& bytes) {
    const int n = static_cast<int>(bytes.size());
    if (n > a_.ReplyCredit) return;  // asked faster than the line brings bytes: not answered
    a_.ReplyCredit -= n;
    out_.reply(bytes);
  }

  // --- tunes -------------------------------------------------------------------------------

  void startTune(const Parsed& p) {
    keepArea(&a_.RowsBefore, &a_.RowBefore, &a_.ColBefore);
    act(p);  // shown at once: ESC[A moves, ESC[2M deletes, unless a tune follows
    a_.Mode = AnsiMode::Tune;
    a_.TuneFinal = p.final;
    a_.TuneText.clear();
  }

  std::size_t tune(std::string_view chunk, std::size_t i) {
    if (chunk[i] == kMusicEnd) {
      playTune();
      return i + 1;
    }
    // What may still be a tune is shown as the text it also is.
    std::size_t end = i;
    while (end < chunk.size() && IsTuneChar(chunk[end]) && a_.TuneText.size() + (end - i) < kTuneLimit) ++end;
    if (end == i) {
      a_.Mode = AnsiMode::Text;  // not a tune after all: the text stays as shown
      return i;
    }
    a_.TuneText.append(chunk.substr(i, end - i));
    writeText(chunk.substr(i, end - i));
    return end;
  }

  void playTune() {
    a_.Mode = AnsiMode::Text;
    restoreArea(a_.RowsBefore, a_.RowBefore, a_.ColBefore);
    const std::string tune = TuneOf(a_.TuneFinal, a_.TuneText);
    a_.TuneText.clear();
    if (!tune.empty()) out_.playTune(tune);
  }

  // The tune a music sequence holds. ESC[M's own M belongs to the tune when the text goes on
  // with a note style (ESC[MF...: music foreground), ESC[N's when a note number follows; in
  // ESC[ tune 14 the final byte is the tune's first letter.
  static std::string TuneOf(char final, const std::string& text) {
    const char first = text.empty() ? 0 : static_cast<char>(text[0] & ~0x20);
    if (final == 'M') return (first != 0 && std::strchr("FBNLS", first) != nullptr ? "M" : "") + text;
    if (final == 'N') return (!text.empty() && text[0] >= '0' && text[0] <= '9' ? "N" : "") + text;
    return final + text;
  }

  // --- rows 1-24 kept and put back ----------------------------------------------------------

  void keepArea(std::vector<TextScreen::Cell>* cells, int* row, int* col) const {
    cells->resize(kAreaCells);
    const int page = screen_.activePage();
    for (int r = 1; r <= kLastRow; ++r)
      std::copy_n(screen_.rowCells(page, r), TextScreen::kCols, cells->begin() + (r - 1) * TextScreen::kCols);
    *row = screen_.row();
    *col = screen_.col();
  }

  bool areaIs(const std::vector<TextScreen::Cell>& cells, int row, int col) const {
    if (cells.size() != kAreaCells || screen_.row() != row || screen_.col() != col) return false;
    const int page = screen_.activePage();
    for (int r = 1; r <= kLastRow; ++r) {
      if (!std::equal(cells.begin() + (r - 1) * TextScreen::kCols, cells.begin() + r * TextScreen::kCols,
                      screen_.rowCells(page, r)))
        return false;
    }
    return true;
  }

  void restoreArea(const std::vector<TextScreen::Cell>& cells, int row, int col) {
    if (cells.size() != kAreaCells) return;
    const int page = screen_.activePage();
    for (int r = 1; r <= kLastRow; ++r) {
      const TextScreen::Cell* now = screen_.rowCells(page, r);
      for (int c = 1; c <= TextScreen::kCols; ++c) {
        const TextScreen::Cell& want = cells[static_cast<std::size_t>((r - 1) * TextScreen::kCols + c - 1)];
        if (!(now[c - 1] == want)) screen_.fillRect(r, c, r, c, want);
      }
    }
    moveTo(row, col);
  }

  SharedState& st_;
  AnsiState& a_;
  TextScreen& screen_;
  DisplayOutlet& out_;
};

}  // namespace

void AnsiDisplayChunk(SharedState& st, TextScreen& screen, DisplayOutlet& out, std::string_view chunk) {
  Interpreter(st, screen, out).run(chunk);
}

}  // namespace zarnok
