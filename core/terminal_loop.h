// The terminal loop: typed keys go down the line, received text is filtered, captured, shown
// and printed. Every command comes back here.
#pragma once

#include <string>

#include "core/base/program.h"

namespace zarnok {

// Where the loop is entered.
enum class LoopEntry {
  Top,          // the normal return point of every command
  MarginStep,   // with a ready key text (function keys, macros, cursor codes): counted, echoed, sent
  ReceiveStep,  // to process what is waiting on the line
};

struct LoopStart {
  LoopEntry entry = LoopEntry::Top;
  std::string keyText;
};

inline LoopStart BackToLoopTop() { return {}; }
inline LoopStart SendFromLoop(std::string key_text) { return {LoopEntry::MarginStep, std::move(key_text)}; }

// Never returns.
[[noreturn]] void TerminalLoop(Program& p, LoopStart start = {});

// Sends the complete lines of PrintLineBuffer to the printer channel.
void FlushPrintLine(Program& p);

// The receive side's handling of one chunk, exposed for the parts that process input themselves.
// Applies the strip/replace pairs in force.
void ApplyStripPairs(const SharedState& st, std::string& chunk);
// Shows a chunk in the normal display mode: line feeds removed, DEL skipped, backspaces erase,
// escape sequences collected (across chunks) and carried out, the rest written.
void ShowReceivedChunk(Program& p, std::string& chunk);

}  // namespace zarnok
