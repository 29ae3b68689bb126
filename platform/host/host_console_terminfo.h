// Capability strings of the terminal ncurses is driving, looked up without pulling the terminfo
// macros into the rest of the console code.
#pragma once

#include <string>

namespace zarnok {

// The bytes that reset attributes, show the cursor and leave full-screen mode ("" for the parts
// the terminal lacks). Needs a current ncurses terminal.
std::string TerminfoLeaveSequence();

}  // namespace zarnok
