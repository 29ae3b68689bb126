// What the display modes of core/display keep between received chunks, each its own (the PC Jr
// sequences keep theirs in the shared state by name: EscCollecting, EscSequence).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace zarnok {

// The ANSI display: the sequence being collected, the cursor saved by the remote, the drawing
// attributes the colours do not hold, and what a possible tune would undo.
enum class AnsiMode : std::uint8_t {
  Text,                 // ordinary text and control codes
  Escape,               // ESC seen
  EscapeIntermediate,   // ESC and intermediate bytes (ESC ( B and the like), to be dropped
  Csi,                  // ESC [ and parameter bytes
  CsiDropped,           // a control sequence too long or malformed, until its final byte
  ControlString,        // ESC ] (and P, X, ^, _): a string up to BEL or ESC backslash
  ControlStringEscape,  // ESC inside such a string
  Tune,                 // after a sequence that may open a tune: waiting for the code 14
};

// Tab stops by column (index 0 unused): every eighth column, 9, 17, ... 73, as terminals start.
inline constexpr int kAnsiColumns = 80;
constexpr std::array<bool, kAnsiColumns + 1> DefaultTabStops() {
  std::array<bool, kAnsiColumns + 1> stops{};
  for (int c = 9; c <= kAnsiColumns; c += 8) stops[static_cast<std::size_t>(c)] = true;
  return stops;
}

struct AnsiState {
  AnsiMode Mode = AnsiMode::Text;
  std::string Sequence;  // from ESC on, while one is collected
  int StringLength = 0;  // bytes of the control string so far

  int SavedRow = 1;  // ESC[s, ESC 7
  int SavedCol = 1;
  bool Reverse = false;
  bool Concealed = false;
  bool CursorHidden = false;
  bool ControlGlyphsOn = false;  // SGR 11: control codes show the PC's glyphs (SGR 10 ends it)
  bool AutoWrapOn = true;        // ESC[?7h / ESC[?7l
  int RegionTop = 1;             // the scrolling region (ESC[top;bottom r), within rows 1-24
  int RegionBottom = 24;
  std::array<bool, kAnsiColumns + 1> TabStops = DefaultTabStops();
  int LastGraphic = -1;  // the character just drawn, for ESC[n b (repeat); -1 after anything else
  int ReplyCredit = 255;  // bytes the replies may still send; received bytes earn more

  // A tune in doubt: the sequence's own effect and the text after it are shown at once; when
  // the code 14 ends a tune, rows 1-24 and the cursor go back to how they were before it.
  std::string TuneText;
  char TuneFinal = 0;
  std::vector<TextScreen::Cell> RowsBefore;  // rows 1-24 before the sequence
  int RowBefore = 1;
  int ColBefore = 1;
  std::vector<TextScreen::Cell> RowsShown;  // rows 1-24 when the last chunk ended in doubt
  int RowShown = 1;
  int ColShown = 1;
};

// The IBM 3101 emulation: its cursor on rows 1-24, where a sequence stands, and where it left
// the console's cursor (when something else has moved that since, the emulated cursor follows
// the screen).
enum class Ibm3101Step : std::uint8_t {
  Normal,
  AfterEsc,
  RowByte,  // ESC Y: the row byte is next
  ColByte,  // ... then the column byte
};

struct Ibm3101Terminal {
  int Row = 1;
  int Col = 1;
  Ibm3101Step Step = Ibm3101Step::Normal;
  int LeftRow = 0;  // 0: it has not placed the console's cursor yet
  int LeftCol = 0;
};

}  // namespace zarnok
