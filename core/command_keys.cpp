/*
 * Turns an extended key into the command or text it stands for. DispatchCommandKey stores the scan
 * code in the shared state, saves the cursor and walks the table from the top; the first matching
 * row's function runs, and its LoopStart tells the terminal loop where to go on. Small adapters
 * give commands of different shapes the one signature the table needs. Row order matters: the
 * 3101-only Home row must stay above the general Home row, or it would never be reached.
 */
#include "core/command_keys.h"

#include "config/comm_parameters.h"
#include "config/defaults_editor.h"
#include "config/key_directory.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/scan_codes.h"
#include "core/macro_editor.h"
#include "core/split_screen.h"
#include "core/transfer_keys.h"
#include "dialing/call_timer.h"
#include "dialing/directory_screen.h"
#include "dialing/redial.h"
#include "dialing/zippy_dial.h"
#include "transfer/screen_dump.h"

namespace zarnok {

namespace {

// A command that comes back to the loop top.
template <void (*Command)(Program&)>
LoopStart Then(Program& p, int) {
  // The command is a template argument rather than a stored value, so each use is a plain function
  // whose address fits the table's pointer.
  Command(p);
  return BackToLoopTop();
}

// A key that sends a code of its own.
template <char Code>
LoopStart Send(Program&, int) {
  return SendFromLoop(std::string(1, Code));
}

// The text a function key or Alt-number key sends; empty texts send nothing.
LoopStart SendText(const std::string& text) { return text.empty() ? BackToLoopTop() : SendFromLoop(text); }

LoopStart SendFunctionKeyText(Program& p, int sc) { return SendText(p.st.FnKeyTexts[FunctionKeyNumber(sc)]); }
// Alt-1 gives slot 1 and Alt-3 slot 3; Alt-0, whose code follows Alt-9's, gives 10. The table
// row's range keeps the index within the array.
LoopStart SendMacro(Program& p, int sc) { return SendText(p.st.AltMacros[sc - scan::kAlt1 + 1]); }

// The file prompts read ScanCode as Alt-R or Alt-T, whichever key started them.
LoopStart Receive(Program& p, int) {
  // After PgDn, ScanCode holds that key's code, so it must be replaced before the prompt starts.
  p.st.ScanCode = scan::kAltR;
  return ReceiveFileKey(p);
}
LoopStart Transmit(Program& p, int) {
  p.st.ScanCode = scan::kAltT;
  return TransmitFileKey(p);
}

// These return the LoopStart their command chose, so unlike the commands wrapped in Then they can
// resume the loop elsewhere than at its top.
LoopStart StartMacro(Program& p, int) { return StartMacroEditor(p); }
LoopStart View(Program& p, int) { return ViewFileKey(p); }
LoopStart Delete(Program& p, int) { return DeleteFileKey(p); }

void SendFeatureCode(Program& p) { PrintLine(p, "098401"); }

using scan::kAltC, scan::kAltD, scan::kAltE, scan::kAltF, scan::kAltH, scan::kAltI, scan::kAltJ, scan::kAltK;
using scan::kAltL, scan::kAltM, scan::kAltP, scan::kAltQ, scan::kAltR, scan::kAltS, scan::kAltT, scan::kAltU;
using scan::kAltV, scan::kAltW, scan::kAltX, scan::kAltY, scan::kAltZ;

// In the order the keys are tested; the first row that matches acts.
const CommandKeyRow kCommandKeys[] = {
    {"Alt-H", "Alt-H", kAltH, kAltH, false, Then<HangUp>},
    {"Home", "Home", scan::kHome, scan::kHome, true, Send<'\x0B'>},
    {"Down", "Down", scan::kDown, scan::kDown, true, Send<'\x1F'>},
    {"Left", "Left", scan::kLeft, scan::kLeft, false, Send<'\x1D'>},
    {"Right", "Right", scan::kRight, scan::kRight, false, Send<'\x1C'>},
    {"Home", "Home", scan::kHome, scan::kHome, false, Then<ShowCommandSummary>},
    {"Alt-R", "Alt-R", kAltR, kAltR, false, Receive},
    {"PgDn", "PgDn", scan::kPgDn, scan::kPgDn, false, Receive},
    {"Alt-V", "Alt-V", kAltV, kAltV, false, View},
    {"Alt-T", "Alt-T", kAltT, kAltT, false, Transmit},
    {"PgUp", "PgUp", scan::kPgUp, scan::kPgUp, false, Transmit},
    {"Alt-P", "Alt-P", kAltP, kAltP, false, Then<CommParametersMenu>},
    {"Alt-D", "Alt-D", kAltD, kAltD, false, Then<ShowDirectory>},
    {"Alt-J", "Alt-K", kAltJ, kAltK, false, Then<KeyDirectory>},
    {"F1", "F10", scan::kF1, scan::kF1 + 9, false, SendFunctionKeyText},
    {"Shift-F1", "Alt-F10", scan::kShiftF1, scan::kAltF1 + 9, false, SendFunctionKeyText},
    {"Alt-1", "Alt-0", scan::kAlt1, scan::kAlt0, false, SendMacro},
    {"Alt-=", "Alt-=", scan::kAltEquals, scan::kAltEquals, false, StartMacro},
    {"Alt-E", "Alt-E", kAltE, kAltE, false, Then<ToggleEcho>},
    {"Alt-M", "Alt-M", kAltM, kAltM, false, Then<ToggleMessages>},
    {"Ctrl-PrtSc", "Ctrl-PrtSc", scan::kCtrlPrtSc, scan::kCtrlPrtSc, false, Then<TogglePrintout>},
    {"Ctrl-PgUp", "Ctrl-PgUp", scan::kCtrlPgUp, scan::kCtrlPgUp, false, Then<TogglePrintout>},
    {"Alt-Z", "Alt-Z", kAltZ, kAltZ, false, Then<ZippyDial>},
    {"Alt-U", "Alt-U", kAltU, kAltU, false, Then<ShowElapsedTime>},
    {"Alt-Q", "Alt-Q", kAltQ, kAltQ, false, Then<RedialLastNumber>},
    {"Alt-S", "Alt-S", kAltS, kAltS, false, Then<ScreenDump>},
    {"Alt-F", "Alt-F", kAltF, kAltF, false, Then<DefaultsEditor>},
    {"Alt-X", "Alt-X", kAltX, kAltX, false, Then<ExitToDos>},
    {"Alt-L", "Alt-L", kAltL, kAltL, false, Then<SetLoggedDrive>},
    {"Alt-Y", "Alt-Y", kAltY, kAltY, false, Delete},
    {"Alt-C", "Alt-C", kAltC, kAltC, false, Then<ClearScreenCommand>},
    {"Alt-W", "Alt-W", kAltW, kAltW, false, Then<SetMarginWidth>},
    {"Ctrl-End", "Ctrl-End", scan::kCtrlEnd, scan::kCtrlEnd, false, Then<SendBreak>},
    {"Shift-Tab", "Shift-Tab", scan::kShiftTab, scan::kShiftTab, false, Then<SendFeatureCode>},
    {"Ctrl-Home", "Ctrl-Home", scan::kCtrlHome, scan::kCtrlHome, false, Then<ToggleSplitScreen>},
    {"Alt-I", "Alt-I", kAltI, kAltI, false, Then<ToggleIbm3101>},
};

}  // namespace

std::span<const CommandKeyRow> CommandKeyTable() { return kCommandKeys; }

LoopStart DispatchCommandKey(Program& p, const std::string& key_text) {
  auto& st = p.st;
  PlaceScope place(Place::CommandKeys);
  // Cleared first so that a key text of any length other than two leaves no earlier key's code
  // behind; 0 matches no row.
  st.ScanCode = 0;
  // ShowCommandSummary ends by restoring this position, so the save must come before the command
  // runs.
  SaveCursor(p);
  // Without the cast, codes from 128 up, such as Alt-0's 129, would turn negative where char is
  // signed and match nothing.
  if (key_text.size() == 2) st.ScanCode = static_cast<unsigned char>(key_text[1]);
  const int sc = st.ScanCode;
  for (const CommandKeyRow& row : kCommandKeys) {
    // With the 3101 emulation on, Home sends 0B from the first Home row; with it off, that row is
    // skipped and the later one shows the summary.
    if (sc >= row.firstCode && sc <= row.lastCode && (!row.only3101 || st.Ibm3101On)) return row.command(p, sc);
  }
  return BackToLoopTop();
}

}  // namespace zarnok
