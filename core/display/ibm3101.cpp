#include "core/display/ibm3101.h"

#include <algorithm>

#include "core/base/shared_state.h"

namespace zarnok {

namespace {

constexpr int kLastRow = TextScreen::kScrollRows;
constexpr int kLastCol = TextScreen::kCols;

int Coordinate(char c, int last) {
  const int value = static_cast<unsigned char>(c) - 31;
  return value >= 1 && value <= last ? value : 1;
}

}  // namespace

// The console cursor to the emulated one, shown.
void Ibm3101Display::place() {
  screen_.locate(t_.Row, t_.Col);
  screen_.setCursorVisible(true);
}

// One column on, to the next row past column 80 (the bottom row stays the bottom row).
void Ibm3101Display::advance(int columns) {
  t_.Col += columns;
  while (t_.Col > kLastCol) {
    t_.Col -= kLastCol;
    t_.Row = std::min(t_.Row + 1, kLastRow);
  }
}

void Ibm3101Display::retreat() {
  if (--t_.Col < 1) {
    t_.Col = kLastCol;
    t_.Row = std::max(t_.Row - 1, 1);
  }
}

// ESC J: from the cursor to the end of the screen area, without touching column 80 of row 24
// (writing there would scroll).
void Ibm3101Display::eraseToEnd() {
  if (t_.Row < kLastRow) {
    screen_.clearColumns(t_.Row, t_.Col, kLastCol);
    screen_.clearRows(t_.Row + 1, kLastRow - 1);
    screen_.clearColumns(kLastRow, 1, kLastCol - 1);
  } else {
    screen_.clearColumns(kLastRow, t_.Col, kLastCol - 1);
  }
  place();
}

void Ibm3101Display::afterEsc(char c) {
  t_.Step = Ibm3101Step::Normal;
  switch (c) {
    case 'Y': t_.Step = Ibm3101Step::RowByte; return;
    case 'A':
      if (t_.Row > 1) --t_.Row;
      place();
      return;
    case 'B':
      if (t_.Row < kLastRow) ++t_.Row;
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

// A control code (below 32) in the normal state, in the order the tests are made.
void Ibm3101Display::control(char c) {
  if (c == kCr) {
    t_.Col = 1;
    place();
  } else if (c == 30 && t_.Row > 1) {
    --t_.Row;
    place();
  } else if ((c == kLf || c == 22) && t_.Row < kLastRow) {
    ++t_.Row;
    place();
  } else if (c == kLf || c == 22) {
    // On the bottom row the console scrolls rows 1-24; the emulated cursor stays, and the
    // console's goes back to it (its line end took it to column 1).
    screen_.write(kLf);
    place();
  } else if (c == kBackspace && t_.Col > 1) {
    --t_.Col;
    place();
  } else if (c == 28 && t_.Col < kLastCol) {
    ++t_.Col;
    place();
  } else if (c == 30) {
    t_.Row = 1;
    t_.Col = 1;
    place();
  } else if (c == 12) {
    t_.Row = 1;
    t_.Col = 1;
    screen_.clearRows(1, kLastRow);
    place();
  } else if (c == kEsc) {
    t_.Step = Ibm3101Step::AfterEsc;
  }
}

void Ibm3101Display::show(std::string_view chunk) {
  // The emulated cursor follows the screen after anything else has moved the console's, and
  // lives in rows 1-24 (a command may have left the cursor on row 25).
  if (screen_.row() != t_.LeftRow || screen_.col() != t_.LeftCol) {
    t_.Row = std::clamp(screen_.row(), 1, kLastRow);
    t_.Col = std::clamp(screen_.col(), 1, kLastCol);
  }
  std::size_t i = 0;
  while (i < chunk.size()) {
    if (t_.Step == Ibm3101Step::Normal && static_cast<unsigned char>(chunk[i]) >= 32) {
      // A run of printable codes at once: written at the cursor, the console wrapping and
      // scrolling as the emulated cursor does.
      std::size_t end = i;
      while (end < chunk.size() && static_cast<unsigned char>(chunk[end]) >= 32) ++end;
      screen_.writeGlyphs(chunk.substr(i, end - i));
      advance(static_cast<int>(end - i));
      i = end;
      continue;
    }
    const char c = chunk[i++];
    switch (t_.Step) {
      case Ibm3101Step::AfterEsc: afterEsc(c); break;
      case Ibm3101Step::RowByte:
        t_.Row = Coordinate(c, kLastRow);
        t_.Step = Ibm3101Step::ColByte;
        break;
      case Ibm3101Step::ColByte:
        t_.Col = Coordinate(c, kLastCol);
        t_.Step = Ibm3101Step::Normal;
        place();
        break;
      case Ibm3101Step::Normal: control(c); break;
    }
  }
  t_.LeftRow = screen_.row();
  t_.LeftCol = screen_.col();
}

}  // namespace zarnok
