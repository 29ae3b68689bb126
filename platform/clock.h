// Time: a monotonic clock in nanoseconds, the PC's clock ticks, time of day and date.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

namespace zarnok {

using Nanos = std::int64_t;

inline constexpr Nanos kNanosPerSecond = 1'000'000'000;
inline constexpr double kTicksPerSecond = 18.2;
inline constexpr Nanos kTick = 54'945'055;  // one clock tick, 1/18.2 second
inline constexpr Nanos kForever = std::numeric_limits<Nanos>::max();

inline Nanos TicksToNanos(double ticks) {
  return static_cast<Nanos>(ticks * (static_cast<double>(kNanosPerSecond) / kTicksPerSecond) + 0.5);
}

class Clock {
 public:
  virtual ~Clock() = default;
  // Monotonic time since an arbitrary start.
  virtual Nanos now() = 0;
  // Blocks until `deadline` (no early return). The serial line keeps filling its buffer meanwhile.
  virtual void sleepUntil(Nanos deadline) = 0;
  // "HH:MM:SS", 24-hour clock.
  virtual std::string timeOfDay() = 0;
  // "MM-DD-YYYY".
  virtual std::string date() = 0;

  // Clock ticks since the start of the monotonic clock.
  double ticks() { return static_cast<double>(now()) / static_cast<double>(kTick); }
};

}  // namespace zarnok
