// Time: a monotonic clock in nanoseconds, the PC's clock ticks, and the time of day and date.
//
// The time of day is the monotonic clock plus a fixed offset to the wall clock, taken once when
// the clock starts. So every reading of the time of day belongs to a monotonic time, and a timer
// written against the time of day ("ten seconds by the clock's HH:MM:SS") has a deadline that a
// wait can block until (whenSecondsPassed).
#pragma once

#include <cstdint>
#include <ctime>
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
  // The wall-clock time (nanoseconds since 1970-01-01 00:00 UTC) at monotonic time 0.
  virtual Nanos wallOffset() const = 0;

  // "HH:MM:SS", 24-hour clock.
  std::string timeOfDay() { return timeOfDayAt(now()); }
  // "MM-DD-YYYY".
  std::string date() { return dateAt(now()); }
  std::string timeOfDayAt(Nanos t) const;
  std::string dateAt(Nanos t) const;
  // Clock ticks since the start of the monotonic clock.
  double ticks() { return static_cast<double>(now()) / static_cast<double>(kTick); }

  // The monotonic time at which the time of day shows `seconds` more whole seconds than it
  // showed at monotonic time `since`: the deadline of a timer that counts in the clock's
  // seconds (one-second resolution, as the HH:MM:SS text has).
  Nanos whenSecondsPassed(Nanos since, int seconds) const;

 protected:
  // The local calendar time for seconds since 1970 (the host's time zone; UTC in the
  // simulation, which sets its own offset).
  virtual std::tm civilTime(std::int64_t epoch_seconds) const = 0;
};

// Seconds since 1970 of a UTC calendar date and time (any month and day arithmetic is
// normalised); for clocks that start at a chosen time of day.
std::int64_t EpochSecondsOf(int year, int month, int day, int hour, int minute, int second);

}  // namespace zarnok
