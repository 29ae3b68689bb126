#include "transfer/view_file.h"

#include "core/base/capture_channel.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/printer_channel.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"

namespace zarnok {

namespace {

constexpr int kPageLines = 20;
constexpr std::size_t kScreenWidth = 80;
constexpr int kAltV = 47;

bool AtEnd(Program& p) {
  PlaceScope place(Place::ViewFile);
  return p.pf.channels.eof(kAuxChannel);
}

// One line of the file; a line of 80 characters or more ends at the right edge by itself.
// Returns the screen lines it takes beyond its first.
int ShowNextLine(Program& p) {
  int extra = 0;
  CallWithErrorTrap(p, [&] {
    PlaceScope place(Place::ViewReadLine);
    const std::string line = p.pf.channels.lineInput(kAuxChannel);
    if (line.size() < kScreenWidth) {
      PrintLine(p, line);
      return;
    }
    Print(p, line);
    if (line.size() > kScreenWidth) extra = static_cast<int>(line.size() / kScreenWidth);
  });
  return extra;
}

void ShowPage(Program& p) {
  for (int counter = 1; counter <= kPageLines; ++counter) counter += ShowNextLine(p);
}

// Space goes on, Alt-V ends the view; any other key beeps. Returns true for Alt-V.
bool WaitForPageKey(Program& p) {
  for (;;) {
    const std::string key = p.pf.keyboard.waitKey();
    if (key == " ") return false;
    if (key == ExtendedKey(kAltV)) return true;
    Beep(p);
  }
}

}  // namespace

void ViewFile(Program& p) {
  auto& st = p.st;
  st.StatusText = " Viewing " + st.LastViewSpec + "  Hit <space> to continue  (Alt-V to terminate)";
  ShowStatusMessage(p);
  Print(p, "\r\r\r");
  bool terminated = false;
  while (!AtEnd(p)) {
    ShowPage(p);
    if (WaitForPageKey(p)) {
      terminated = true;
      break;
    }
  }
  Beep(p);
  PrintLine(p);
  if (terminated) {
    PrintLine(p, "===VIEWING OF FILE " + st.ViewFileName + " TERMINATED===");
  } else {
    PrintLine(p, "===END OF FILE " + st.ViewFileName + " ===");
  }
  RestorePrinterChannel(p);
  RefreshLine25(p);
  ReleaseXoff(p);
}

}  // namespace zarnok
