// Escape sequences that the remote sends to colour the screen, place the cursor and so on.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Acts on EscSequence, which ends in a terminator. Returns true when the sequence has ended;
// only "[" lets the collection go on.
bool InterpretEscape(Program& p);

}  // namespace zarnok
