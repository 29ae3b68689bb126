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
// The whole program runs from core/startup.h.

}  // namespace zarnok
