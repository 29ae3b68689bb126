// Sending a file down the line.
#pragma once

#include "core/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// Called from the top of the terminal loop while a transmission runs: sends the next record.
LoopStart ContinueTransmission(Program& p);

}  // namespace zarnok
