#include "core/display/ibm3101.h"

#include <algorithm>

#include "core/base/console_text.h"

namespace zarnok {

namespace {

constexpr int kLastRow = 24;
constexpr int kLastCol = TextScreen::kCols;

// Ibm3101State.
constexpr int kNormal = 0;
constexpr int kAfterEsc = 1;
constexpr int kRowByte = 2;
constexpr int kColByte = 3;

struct Emulation {
  Program& p;
  SharedState& st;
  TextScreen& screen;

  // The console cursor to the emulated one, shown.
  void place() {
    screen.locate(st.SavedRow, st.SavedCol);
    screen.setCursorVisible(true);
  }

  // One column on, to the next row past column 80 (the bottom row stays the bottom row).
  void advance(int columns) {
    st.SavedCol += columns;
    while (st.SavedCol > kLastCol) {
      st.SavedCol -= kLastCol;
      st.SavedRow = std::min(st.SavedRow + 1, kLastRow);
    }
  }

  void retreat() {
    if (--st.SavedCol < 1) {
      st.SavedCol = kLastCol;
      st.SavedRow = std::max(st.SavedRow - 1, 1);
    }
  }

  // ESC J: from the cursor to the end of the screen area, without touching column 80 of row 24
  // (writing there would scroll).
  void eraseToEnd() {
    if (st.SavedRow < kLastRow) {
      screen.clearColumns(st.SavedRow, st.SavedCol, kLastCol);
      screen.clearRows(st.SavedRow + 1, kLastRow - 1);
      screen.clearColumns(kLastRow, 1, kLastCol - 1);
    } else {
      screen.clearColumns(kLastRow, st.SavedCol, kLastCol - 1);
    }
    place();
  }

  void afterEsc(char c) {
    st.Ibm3101State = kNormal;
    switch (c) {
      case 'Y': st.Ibm3101State = kRowByte; return;
      case 'A':
        if (st.SavedRow > 1) --st.SavedRow;
        place();
        return;
      case 'B':
        if (st.SavedRow < kLastRow) ++st.SavedRow;
        place();
        return;
      case 'C':
        advance(1);
        place();
        return;
      case 'D':
        retreat();
        place();
        return;
      case 'J': eraseToEnd(); return;
      default: return;
    }
  }

  static int Coordinate(char c, int last) {
    const int value = static_cast<unsigned char>(c) - 31;
    return value >= 1 && value <= last ? value : 1;
  }

  // State 0, for a control code (below 32), in the order the tests are made.
  void control(char c) {
    if (c == kCr) {
      st.SavedCol = 1;
      place();
    } else if (c == 30 && st.SavedRow > 1) {
      --st.SavedRow;
      place();
    } else if ((c == kLf || c == 22) && st.SavedRow < kLastRow) {
      ++st.SavedRow;
      place();
    } else if (c == kLf || c == 22) {
      // On the bottom row the console scrolls rows 1-24; the emulated cursor stays, and the
      // console's goes back to it (its line end took it to column 1).
      screen.write(kLf);
      place();
    } else if (c == kBackspace && st.SavedCol > 1) {
      --st.SavedCol;
      place();
    } else if (c == 28 && st.SavedCol < kLastCol) {
      ++st.SavedCol;
      place();
    } else if (c == 30) {
      st.SavedRow = 1;
      st.SavedCol = 1;
      place();
    } else if (c == 12) {
      st.SavedRow = 1;
      st.SavedCol = 1;
      screen.clearRows(1, kLastRow);
      place();
    } else if (c == kEsc) {
      st.Ibm3101State = kAfterEsc;
    }
  }

  void show(std::string_view chunk) {
    // The emulated cursor lives in rows 1-24 (a command may have left it elsewhere).
    st.SavedRow = std::clamp(st.SavedRow, 1, kLastRow);
    st.SavedCol = std::clamp(st.SavedCol, 1, kLastCol);
    std::size_t i = 0;
    while (i < chunk.size()) {
      if (st.Ibm3101State == kNormal && static_cast<unsigned char>(chunk[i]) >= 32) {
        // A run of printable codes at once: written at the cursor, the console wrapping and
        // scrolling as the emulated cursor does.
        std::size_t end = i;
        while (end < chunk.size() && static_cast<unsigned char>(chunk[end]) >= 32) ++end;
        screen.writeGlyphs(chunk.substr(i, end - i));
        advance(static_cast<int>(end - i));
        i = end;
        continue;
      }
      const char c = chunk[i++];
      switch (st.Ibm3101State) {
        case kAfterEsc: afterEsc(c); break;
        case kRowByte:
          st.SavedRow = Coordinate(c, kLastRow);
          st.Ibm3101State = kColByte;
          break;
        case kColByte:
          st.SavedCol = Coordinate(c, kLastCol);
          st.Ibm3101State = kNormal;
          place();
          break;
        default: control(c); break;
      }
    }
  }
};

}  // namespace

void ToggleIbm3101(Program& p) {
  auto& st = p.st;
  if (st.Ibm3101On) {
    st.Ibm3101On = false;
    PrintLine(p, "===I.B.M. 3101 Operation Off");
    Beep(p);
  } else {
    st.Ibm3101On = true;
    Beep(p);
    PrintLine(p, "===I.B.M. 3101 Operation On");
  }
}

void Ibm3101ShowChunk(Program& p, std::string_view chunk) { Emulation{p, p.st, p.pf.screen}.show(chunk); }

}  // namespace zarnok
