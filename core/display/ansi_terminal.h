// The ANSI display mode in the terminal loop: received text through the ANSI display, its
// replies down the line, its tunes to the speaker.
#pragma once

#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Shows one chunk (after stripping, line feeds kept).
void AnsiShowChunk(Program& p, std::string_view chunk);

}  // namespace zarnok
