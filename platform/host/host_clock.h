// The host's clock: CLOCK_MONOTONIC, and the local time of day as that clock plus the offset to
// the wall clock taken when the clock is made (so it never jumps when the system time is set).
#pragma once

#include "platform/clock.h"

namespace zarnok {

class HostClock final : public Clock {
 public:
  HostClock();
  Nanos now() override;
  Nanos wallOffset() const override { return wall_offset_; }

 protected:
  std::tm civilTime(std::int64_t epoch_seconds) const override;

 private:
  Nanos wall_offset_;
};

}  // namespace zarnok
