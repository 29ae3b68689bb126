// The Alt-number macro editor on row 25.
#pragma once

#include "core/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// Called by the terminal loop once the line has been drained while the editor is open.
LoopStart ResumeMacroEditor(Program& p);

}  // namespace zarnok
