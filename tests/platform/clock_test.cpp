// The time of day as the monotonic clock plus an offset, and timers on it as deadlines.
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

// A clock in UTC whose wall clock stands at `offset` when the monotonic clock reads 0.
class TestClock final : public Clock {
 public:
  explicit TestClock(Nanos offset) : offset_(offset) {}
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return offset_; }
  std::tm civilTime(std::int64_t s) const override {
    const time_t t = static_cast<time_t>(s);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
  }
  Nanos now_ = 0;
  Nanos offset_;
};

constexpr Nanos kMs = 1'000'000;

TEST(ClockTest, TimeOfDayAndDateFollowTheMonotonicClock) {
  struct Case {
    Nanos at;
    const char* time;
    const char* date;
  };
  // Starting at 23:59:58.5 on the last day of 2026.
  TestClock clock(EpochSecondsOf(2026, 12, 31, 23, 59, 58) * kNanosPerSecond + 500 * kMs);
  for (const Case& c : {Case{0, "23:59:58", "12-31-2026"}, Case{499 * kMs, "23:59:58", "12-31-2026"},
                        Case{500 * kMs, "23:59:59", "12-31-2026"}, Case{1500 * kMs, "00:00:00", "01-01-2027"},
                        Case{3600 * kNanosPerSecond, "00:59:58", "01-01-2027"}}) {
    clock.now_ = c.at;
    EXPECT_EQ(clock.timeOfDay(), c.time) << c.at;
    EXPECT_EQ(clock.date(), c.date) << c.at;
  }
}

TEST(ClockTest, ATimerInTheClocksSecondsHasADeadline) {
  TestClock clock(EpochSecondsOf(2026, 1, 1, 10, 0, 0) * kNanosPerSecond + 300 * kMs);
  // A timer started at 10:00:00.3 (reading 10:00:00) expires when the clock shows 10:00:10,
  // which happens 9.7 s later.
  const Nanos deadline = clock.whenSecondsPassed(0, 10);
  EXPECT_EQ(deadline, 9700 * kMs);
  EXPECT_EQ(clock.timeOfDayAt(deadline), "10:00:10");
  EXPECT_EQ(clock.timeOfDayAt(deadline - 1), "10:00:09");
}

TEST(ClockTest, CalendarArithmeticCarriesOver) {
  EXPECT_EQ(EpochSecondsOf(1970, 1, 1, 0, 0, 0), 0);
  EXPECT_EQ(EpochSecondsOf(2000, 3, 1, 0, 0, 0) - EpochSecondsOf(2000, 2, 28, 0, 0, 0), 2 * 86400);  // a leap year
  EXPECT_EQ(EpochSecondsOf(2026, 13, 1, 0, 0, 0), EpochSecondsOf(2027, 1, 1, 0, 0, 0));
  EXPECT_EQ(EpochSecondsOf(2026, 12, 20, 12, 0, 0), 1797768000);
}

}  // namespace
}  // namespace zarnok
