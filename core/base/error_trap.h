// The error trap: every platform error goes to the one error handler, which decides by its rule
// table (config/error_handler.cpp) what is shown and where work carries on; a Resume carries the
// work there, and the point that names itself catches it.
#pragma once

#include <utility>

#include "core/base/error_places.h"
#include "core/base/program.h"

namespace zarnok {

// Acts on an error by the first matching rule and says where work carries on.
// Errors while it acts, or before the trap is armed, end the program (FatalError).
Continuation ErrorHandler(Program& p, const PlatformError& error);

// Runs `body`. A platform error inside goes to the handler: when its rule says to carry on after
// the failing call, this returns normally; otherwise the work carries on at the rule's point.
template <class Body>
void CallWithErrorTrap(Program& p, Body&& body) {
  Continuation next = Continuation::None;
  try {
    std::forward<Body>(body)();
  } catch (const PlatformError& e) {
    next = ErrorHandler(p, e);
  }
  if (next != Continuation::None && next != Continuation::AfterCall) throw Resume{next};
}

// Runs `body` as the point `here`: whenever an error's rule says to carry on at `here`,
// `body` runs again from its start. Returns when `body` returns.
template <class Body>
void RunAsContinuationPoint(Program& p, Continuation here, Body&& body) {
  for (;;) {
    Continuation next = Continuation::None;
    try {
      try {
        body();
        return;
      } catch (const PlatformError& e) {
        next = ErrorHandler(p, e);
      }
    } catch (const Resume& r) {
      if (r.target != here) throw;
      continue;
    }
    if (next != here) throw Resume{next == Continuation::AfterCall ? Continuation::TerminalLoop : next};
  }
}

}  // namespace zarnok
