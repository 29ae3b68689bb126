#include "core/command_keys.h"

#include "config/comm_parameters.h"
#include "config/defaults_editor.h"
#include "core/base/error_places.h"
#include "config/key_directory.h"
#include "core/base/console_text.h"
#include "core/macro_editor.h"
#include "core/split_screen.h"
#include "core/display/ibm3101.h"
#include "dialing/call_timer.h"
#include "dialing/directory_screen.h"
#include "dialing/redial.h"
#include "dialing/zippy_dial.h"
#include "platform/keyboard.h"
#include "transfer/screen_dump.h"
#include "transfer/transfer_keys.h"

namespace zarnok {

namespace {

// The text a function key or Alt-number key sends; empty texts send nothing.
LoopStart SendText(const std::string& text) { return text.empty() ? BackToLoopTop() : SendFromLoop(text); }

}  // namespace

int FunctionKeyNumber(int sc) {
  if (sc >= 59 && sc <= 68) return sc - 58;    // F1-F10
  if (sc >= 104 && sc <= 113) return sc - 93;  // Alt-F1-F10
  if (sc >= 84 && sc <= 103) return sc - 63;   // Shift-, Ctrl-F1-F10
  return 0;
}

LoopStart DispatchCommandKey(Program& p, const std::string& key_text) {
  auto& st = p.st;
  PlaceScope place(Place::CommandKeys);
  st.ScanCode = 0;
  SaveCursor(p);
  if (key_text.size() == 2) st.ScanCode = static_cast<unsigned char>(key_text[1]);
  const int sc = st.ScanCode;

  // In the order the keys are tested; the first matching row acts.
  if (sc == 35) {  // Alt-H
    HangUp(p);
    return BackToLoopTop();
  }
  if (sc == 71 && st.Ibm3101On) return SendFromLoop("\x0B");  // Home
  if (sc == 80 && st.Ibm3101On) return SendFromLoop("\x1F");  // cursor down
  if (sc == 75) return SendFromLoop("\x1D");                  // cursor left
  if (sc == 77) return SendFromLoop("\x1C");                  // cursor right
  if (sc == 71) {
    ShowCommandSummary(p);
    return BackToLoopTop();
  }
  if (sc == 19 || sc == 81) {  // Alt-R, PgDn: receive a file
    st.ScanCode = 19;
    return ReceiveFileKey(p);
  }
  if (sc == 47) return ViewFileKey(p);  // Alt-V: view a file
  if (sc == 20 || sc == 73) {           // Alt-T, PgUp: transmit a file
    st.ScanCode = 20;
    return TransmitFileKey(p);
  }
  if (sc == 25) {  // Alt-P
    CommParametersMenu(p);
    return BackToLoopTop();
  }
  if (sc == 32) {  // Alt-D: dialing directory
    ShowDirectory(p);
    return BackToLoopTop();
  }
  if (sc == 36 || sc == 37) {  // Alt-J, Alt-K: function-key directory
    KeyDirectory(p);
    return BackToLoopTop();
  }
  if (const int fn = FunctionKeyNumber(sc); fn != 0) return SendText(st.FnKeyTexts[fn]);
  if (sc >= 120 && sc <= 129) return SendText(st.AltMacros[sc - 119]);   // Alt-1 .. Alt-0
  if (sc == 131) return StartMacroEditor(p);  // Alt-=
  if (sc == 18) {
    ToggleEcho(p);
    return BackToLoopTop();
  }
  if (sc == 50) {
    ToggleMessages(p);
    return BackToLoopTop();
  }
  if (sc == 114 || sc == 132) {  // Ctrl-PrtSc (Fn-E), Ctrl-PgUp
    TogglePrintout(p);
    return BackToLoopTop();
  }
  if (sc == 44) {  // Alt-Z: zippy dial
    ZippyDial(p);
    return BackToLoopTop();
  }
  if (sc == 22) {  // Alt-U: elapsed time
    ShowElapsedTime(p);
    return BackToLoopTop();
  }
  if (sc == 16) {  // Alt-Q: redial
    RedialLastNumber(p);
    return BackToLoopTop();
  }
  if (sc == 31) {  // Alt-S
    ScreenDump(p);
    return BackToLoopTop();
  }
  if (sc == 33) {  // Alt-F: program defaults
    DefaultsEditor(p);
    return BackToLoopTop();
  }
  if (sc == 45) {
    ExitToDos(p);
    return BackToLoopTop();
  }
  if (sc == 38) {
    SetLoggedDrive(p);
    return BackToLoopTop();
  }
  if (sc == 21) return DeleteFileKey(p);  // Alt-Y: delete a file
  if (sc == 46) {
    ClearScreenCommand(p);
    return BackToLoopTop();
  }
  if (sc == 17) {
    SetMarginWidth(p);
    return BackToLoopTop();
  }
  if (sc == 117) {
    SendBreak(p);
    return BackToLoopTop();
  }
  if (sc == 15) {  // Shift-Tab
    PrintLine(p, "098401");
    return BackToLoopTop();
  }
  if (sc == 119) {  // Ctrl-Home
    ToggleSplitScreen(p);
    return BackToLoopTop();
  }
  if (sc == 23) {  // Alt-I: IBM 3101 emulation
    ToggleIbm3101(p);
    return BackToLoopTop();
  }
  return BackToLoopTop();
}

}  // namespace zarnok
