// The one error handler: every platform error ends here and is decided by the rule table.
#pragma once

#include <string>
#include <utility>

#include "core/base/error_places.h"
#include "core/base/program.h"

namespace zarnok {

// Acts on an error by the first matching rule and says where work carries on.
// Errors while it acts, or before the trap is armed, end the program (FatalError).
Continuation ErrorHandler(Program& p, const PlatformError& error);

// The reason shown for a failed open at the file prompt ("" for numbers it does not know).
std::string DiskErrorText(int number);

// Two empty lines, "(returning to DOS)", a pause, and the end of the program.
[[noreturn]] void ReturnToDos(Program& p, int exit_code = 0);

// Closes every file and shows " Sorry, NON-RECOVERABLE ERROR  n at line m".
void NonRecoverableError(Program& p, const PlatformError& error);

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
