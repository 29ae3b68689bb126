// The terminal loop: typed keys go down the line, received text is filtered, captured, shown
// and printed. Every command comes back here.
#pragma once

#include <string>

#include "core/base/loop_start.h"
#include "core/base/program.h"

namespace zarnok {

// Never returns.
[[noreturn]] void TerminalLoop(Program& p, LoopStart start = {});

// Sends the complete lines of PrintLineBuffer to the printer channel.
void FlushPrintLine(Program& p);

// The receive side's strip/replace pairs in force, applied to a chunk.
void ApplyStripPairs(const SharedState& st, std::string& chunk);

}  // namespace zarnok
