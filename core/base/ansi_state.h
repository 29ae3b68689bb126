// What the ANSI display keeps between received chunks: the sequence being collected, the
// cursor saved by the remote, the drawing attributes the colours do not hold, and what a
// possible tune would undo.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace zarnok {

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

}  // namespace zarnok
