// The IBM 3101 display of received text.
#pragma once

#include <string_view>

#include "core/program.h"

namespace zarnok {

// Shows one chunk (after stripping; line feeds kept) the way a 3101 terminal would.
void Ibm3101ShowChunk(Program& p, std::string_view chunk);

}  // namespace zarnok
