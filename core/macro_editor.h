// The Alt-number macro editor on row 25: Alt-=, a digit, the text, Enter.
//
// The terminal stays alive meanwhile: when bytes arrive the editor hands over to the terminal
// loop's receive step with MacroEditActive set, and the loop comes back once it has drained the
// line.
#pragma once

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// Alt-=: the choosing layout on row 25, then the editor. Says where the terminal loop goes on.
LoopStart StartMacroEditor(Program& p);

// Called by the terminal loop once the line has been drained while the editor is open.
LoopStart ResumeMacroEditor(Program& p);

}  // namespace zarnok
