// The console's own line input: what a prompt without the status-line editor reads.
#pragma once

#include <string>

#include "core/base/program.h"

namespace zarnok {

// Reads a typed line of up to 255 characters: keys are echoed at the cursor, Backspace erases
// the last one, Esc the whole line, Enter ends it. The cursor then stands at the start of the
// next row. Extended keys and control characters are not taken.
std::string ReadConsoleLine(Program& p);

}  // namespace zarnok
