// The error trap: every platform error goes to the one error handler, which decides by its rule
// table (config/error_handler.cpp) what is shown and where work carries on; a Resume carries the
// work there, and the point that names itself catches it.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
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

// The points where one screen carries on after an error (one, or a few).
class ContinuationPoints {
 public:
  ContinuationPoints(Continuation point) : points_{point}, count_(1) {}  // NOLINT: one point reads as itself
  ContinuationPoints(std::initializer_list<Continuation> points) {
    for (Continuation c : points) {
      if (count_ < points_.size()) points_[count_++] = c;
    }
  }
  bool contains(Continuation c) const {
    for (std::size_t i = 0; i < count_; ++i) {
      if (points_[i] == c) return true;
    }
    return false;
  }

 private:
  std::array<Continuation, 4> points_{};
  std::size_t count_ = 0;
};

// Runs `body(resumed)` as the points `here`: `resumed` is Continuation::None the first time;
// whenever an error's rule says to carry on at one of the points, `body` runs again from its
// start with that point. Returns when `body` returns.
template <class Body>
void RunAsContinuationPoint(Program& p, ContinuationPoints here, Body&& body) {
  Continuation resumed = Continuation::None;
  for (;;) {
    Continuation next = Continuation::None;
    try {
      try {
        body(resumed);
        return;
      } catch (const PlatformError& e) {
        next = ErrorHandler(p, e);
      }
    } catch (const Resume& r) {
      if (!here.contains(r.target)) throw;
      resumed = r.target;
      continue;
    }
    if (!here.contains(next)) throw Resume{next == Continuation::AfterCall ? Continuation::TerminalLoop : next};
    resumed = next;
  }
}

}  // namespace zarnok
