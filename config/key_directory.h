// The function-key directory (Alt-K, Alt-J): the forty function-key strings shown ten to a page
// in a box on the right half of the screen, and revised one by one into the key file.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// The whole screen, from the beep to "===Proceed ..."; returns to the terminal loop.
void KeyDirectory(Program& p);

}  // namespace zarnok
