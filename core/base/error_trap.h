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
  std::optional<PlatformError> error;
  try {
    std::forward<Body>(body)();
  } catch (const PlatformError& e) {
    error = e;
    next = ErrorHandler(p, e);
  }
  if (next != Continuation::None && next != Continuation::AfterCall) throw Resume{next, error};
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

// How a continuation point's body runs: the first time, or again at one of its points after an
// error, which the screen reports where its rule would have it (the rule table decides where
// work goes on; the screen draws its own message).
struct Resumption {
  Continuation point = Continuation::None;  // None: the first run
  std::optional<PlatformError> error;       // the error whose rule named the point
  bool first() const { return point == Continuation::None; }
  // The error came from this place.
  bool after(Place place) const { return error && PlaceOf(*error) == place; }
};

// Runs `body(resumption)` as the points `here`: whenever an error's rule says to carry on at one
// of the points, `body` runs again from its start, told which and after what error. Returns when
// `body` returns.
template <class Body>
void RunAsContinuationPoint(Program& p, ContinuationPoints here, Body&& body) {
  Resumption resumed;
  for (;;) {
    Continuation next = Continuation::None;
    std::optional<PlatformError> error;
    try {
      try {
        body(static_cast<const Resumption&>(resumed));
        return;
      } catch (const PlatformError& e) {
        error = e;
        next = ErrorHandler(p, e);
      }
    } catch (const Resume& r) {
      if (!here.contains(r.target)) throw;
      resumed = {r.target, r.error};
      continue;
    }
    if (!here.contains(next)) throw Resume{next == Continuation::AfterCall ? Continuation::TerminalLoop : next, error};
    resumed = {next, error};
  }
}

}  // namespace zarnok
