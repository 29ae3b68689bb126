// Start-up, and the outer driver that carries work on after errors at the points the error
// rules name: the whole program from its first screen.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Runs the program from its first screen until it ends (ProgramExit is thrown then).
void RunProgram(Platform& platform);
// The same with a program state the caller keeps (tests look into it).
void RunProgram(Program& p);

}  // namespace zarnok
