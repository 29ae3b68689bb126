#include "platform/clock.h"

#include <cstdio>

namespace zarnok {

namespace {

// Whole seconds since 1970 at a wall-clock time in nanoseconds, rounded down (also before 1970).
std::int64_t FloorSeconds(Nanos wall) {
  std::int64_t s = wall / kNanosPerSecond;
  if (wall % kNanosPerSecond < 0) --s;
  return s;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::string Clock::timeOfDayAt(Nanos t) const {
  const std::tm tm = civilTime(FloorSeconds(t + wallOffset()));
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour % 100, tm.tm_min % 100, tm.tm_sec % 100);
  return text;
}

std::string Clock::dateAt(Nanos t) const {
  const std::tm tm = civilTime(FloorSeconds(t + wallOffset()));
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", (tm.tm_mon + 1) % 100, tm.tm_mday % 100,
                (tm.tm_year + 1900) % 10000);
  return text;
}

Nanos Clock::whenSecondsPassed(Nanos since, int seconds) const {
  const Nanos offset = wallOffset();
  const std::int64_t shown = FloorSeconds(since + offset);
  return (shown + seconds) * kNanosPerSecond - offset;
}

std::int64_t EpochSecondsOf(int year, int month, int day, int hour, int minute, int second) {
  // Months outside 1-12 carry into the year; days, hours, minutes and seconds simply add up.
  std::int64_t y = year + (month - 1) / 12;
  int m = (month - 1) % 12;
  if (m < 0) {
    m += 12;
    --y;
  }
  const std::int64_t days = DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) + (day - 1);
  return days * 86400 + hour * 3600LL + minute * 60LL + second;
}

}  // namespace zarnok
