// The IBM 3101 display of received text: the remote drives the cursor on rows 1-24 with control
// codes and ESC sequences as it would drive a 3101 terminal; row 25 stays the status line.
#pragma once

#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Alt-I: the emulation on or off, with its announcement.
void ToggleIbm3101(Program& p);

// Shows one chunk (after stripping; line feeds kept) the way a 3101 terminal would. The
// emulated cursor is SavedRow, SavedCol; Ibm3101State carries a sequence over to the next chunk.
void Ibm3101ShowChunk(Program& p, std::string_view chunk);

}  // namespace zarnok
