// The extended keys: cursor and function keys turned into text to send, the simple commands,
// and the start of the larger ones.
#pragma once

#include <string>

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// Handles one extended key (0 and a scan code). Says where the terminal loop goes on: its top,
// or its margin step with a text to send.
LoopStart DispatchCommandKey(Program& p, const std::string& key_text);

// The number (1-40) of the function-key text a scan code sends: F1-F10, Shift-, Ctrl- and
// Alt-F1-F10; 0 for any other key.
int FunctionKeyNumber(int scan_code);

// The commands carried out here.
void HangUp(Program& p);
void ShowCommandSummary(Program& p);
void ToggleEcho(Program& p);
void ToggleMessages(Program& p);
void TogglePrintout(Program& p);
void ExitToDos(Program& p);
void SetLoggedDrive(Program& p);
void ClearScreenCommand(Program& p);
void SetMarginWidth(Program& p);
void SendBreak(Program& p);

}  // namespace zarnok
