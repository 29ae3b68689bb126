// The one wait primitive: nothing in the program spins while it waits for input.
#pragma once

#include "platform/clock.h"

namespace zarnok {

class Events {
 public:
  virtual ~Events() = default;
  // Blocks until a key is waiting, bytes are waiting on the open serial port, or the deadline
  // passes (kForever: no deadline). Returns at once when one of them already holds.
  virtual void waitForInput(Nanos deadline = kForever) = 0;
};

}  // namespace zarnok
