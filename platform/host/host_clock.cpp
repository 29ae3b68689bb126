#include "platform/host/host_clock.h"

#include <time.h>

namespace zarnok {

namespace {

Nanos Read(clockid_t id) {
  timespec ts{};
  ::clock_gettime(id, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

}  // namespace

HostClock::HostClock() {
  // Read the monotonic clock on both sides of the wall clock and take the middle.
  const Nanos before = Read(CLOCK_MONOTONIC);
  const Nanos wall = Read(CLOCK_REALTIME);
  const Nanos after = Read(CLOCK_MONOTONIC);
  wall_offset_ = wall - (before + (after - before) / 2);
}

Nanos HostClock::now() { return Read(CLOCK_MONOTONIC); }

std::tm HostClock::civilTime(std::int64_t epoch_seconds) const {
  const time_t t = static_cast<time_t>(epoch_seconds);
  std::tm local{};
  ::localtime_r(&t, &local);
  return local;
}

}  // namespace zarnok
