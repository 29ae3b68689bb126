/*
 * Draws row 25 as a message, the macro line or the key summary, and writes small marks at the
 * cursor. The row 25 routines share one saved cursor position, so a second save replaces the
 * first.
 */
#include "core/base/status_line.h"

#include <algorithm>

#include "core/base/console_text.h"
#include "core/base/macro_line.h"

namespace zarnok {

void ShowStatusMessage(Program& p) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  // Shortens the shared text itself, so a later ShowAlert also prints the cut version.
  if (st.StatusText.size() > 78) st.StatusText.resize(78);
  SaveCursor(p);
  screen.locate(25, 1);
  SetAlertColors(p);
  screen.write('\x10');
  SetReverseColors(p);
  std::string padded = st.StatusText;
  // Padding wipes the rest of a longer old message; the arrow and 78 characters end at column 79.
  padded.resize(78, ' ');
  screen.write(padded);
  SetNormalColors(p);
  RestoreCursor(p);
}

void ShowAlert(Program& p) {
  SetAlertColors(p);
  Print(p, "<<");
  Print(p, p.st.StatusText);
  Print(p, ">>");
  SetNormalColors(p);
}

void DrawHelpLine(Program& p) {
  auto& screen = p.pf.screen;
  screen.locate(25, 1);
  if (p.st.HelpLineOn) {
    SetNormalColors(p);
    screen.write(' ');
    SetReverseColors(p);
    screen.write(kHelpLineText);
    SetNormalColors(p);
  } else {
    screen.write(BlankLine);
  }
  RestoreCursor(p);
}

void RefreshLine25(Program& p) {
  SaveCursor(p);
  const bool any_macro =
      std::any_of(p.st.AltMacros.begin() + 1, p.st.AltMacros.end(), [](const std::string& m) { return !m.empty(); });
  if (any_macro) {
    ShowMacroLine(p);
    RestoreCursor(p);
    p.pf.screen.setCursorVisible(true);
  } else {
    // DrawHelpLine ends with RestoreCursor itself, so this branch needs none.
    DrawHelpLine(p);
  }
}

void EraseLastChar(Program& p) { Print(p, "\x1D \x1D"); }

}  // namespace zarnok
