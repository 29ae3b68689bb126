// The running program: the machine it runs on and the shared state.
#pragma once

#include "core/base/shared_state.h"
#include "platform/platform.h"

namespace zarnok {

struct Program {
  explicit Program(Platform& platform) : pf(platform) {}
  Platform& pf;
  SharedState st;
};

// Runs the program from its first screen until it ends (ProgramExit is thrown then).
void RunProgram(Platform& platform);
// The same with a program state the caller keeps (tests look into it).
void RunProgram(Program& p);

}  // namespace zarnok
