// The defaults editor (Alt-F): the 29 default settings on one screen, edited, applied with the
// serial port reopened, and kept in the defaults file when the user asks for it.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// The whole screen, from its announcement to "===Proceed ..."; returns to the terminal loop.
void DefaultsEditor(Program& p);

}  // namespace zarnok
