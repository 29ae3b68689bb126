// The terminal's capabilities from its terminfo entry, looked up without pulling the terminfo
// macros into the rest of the console code.
#pragma once

#include <string>

#include "platform/host/terminal_caps.h"

namespace zarnok {

// The capabilities of terminal type `term` (TERM when null). Throws std::runtime_error with a
// message for the user when the type is unknown or cannot address the cursor.
TerminalCaps LoadTerminalCaps(const char* term = nullptr);

}  // namespace zarnok
