// The extended keys: cursor and function keys turned into text to send, the simple commands,
// and the start of the larger ones.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// One row of the command keys: the keys from `firstKey` to `lastKey` (scan codes firstCode to
// lastCode), in 3101 mode only or always, and what they do.
struct CommandKeyRow {
  std::string_view firstKey;
  std::string_view lastKey;
  int firstCode;
  int lastCode;
  bool only3101;
  LoopStart (*command)(Program& p, int scan_code);
};

// The rows in the order the keys are tested; the first that matches acts.
std::span<const CommandKeyRow> CommandKeyTable();

// Handles one extended key (0 and a scan code) by the first row of the table that matches; a key
// without a row does nothing. Says where the terminal loop goes on: its top, or its margin step
// with a text to send.
LoopStart DispatchCommandKey(Program& p, const std::string& key_text);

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
// Alt-I: the 3101 emulation on or off, with its announcement.
void ToggleIbm3101(Program& p);

}  // namespace zarnok
