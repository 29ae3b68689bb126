#include "dialing/zippy_dial.h"

#include <string>

#include "core/base/console_line.h"
#include "core/base/console_text.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"
#include "core/base/status_line.h"
#include "dialing/dialing.h"
#include "dialing/directory_file.h"
#include "dialing/directory_screen.h"

namespace zarnok {

namespace {

void Cancelled(Program& p) {
  PrintLine(p, "== Cancelled ==");
  p.pf.screen.setCursorVisible(true);
}

// An entry by number: only the modem dialing command is read from the file; the long-distance
// numbers and choices are the ones the directory screen left.
void DialEntryByNumber(Program& p, int n) {
  RunDirectoryScreen(p, [&p, n] {
    OpenDirectory(p);
    p.st.ModemDialCommand = ReadDialingString(p, kModemCommandRecord);
    DialEntry(p, n);
    ShowDamagedFileNote(p);  // below the dialing line, on the screen the dial leaves
    return DirectoryStep::Done;
  });
}

}  // namespace

void ZippyDial(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::ZippyDial);
  p.pf.screen.clear();
  Print(p, "Zippy Dial (entry or phone #) ");
  st.InputLine = ReadConsoleLine(p);
  const std::string answer = st.InputLine;
  if (answer.empty()) return Cancelled(p);
  if (answer.size() <= 2) {
    const int n = WholeNumber(answer);
    if (n < 1 || n > kDirectoryEntries) return Cancelled(p);
    return DialEntryByNumber(p, n);
  }
  st.LastDialedName.clear();
  DialTypedNumber(p, answer);
  RefreshLine25(p);
}

}  // namespace zarnok
