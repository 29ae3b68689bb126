// The built-in modem's two timers of the data state: the escape "+++" with its guard times, and
// the pace of received bytes at the line's speed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "platform/clock.h"

namespace zarnok {

// The escape from the data state: the escape character three times, each within the guard time
// of the one before, with the guard time of silence before the first and after the third.
class EscapeGuard {
 public:
  // A call goes on line (the silence before the first escape character counts from here).
  void restart(Nanos now) {
    count_ = 0;
    last_byte_ = now;
  }
  // Bytes the program writes at `now`. An escape character above 127 disables the escape.
  void noteWrite(std::string_view bytes, Nanos now, int escape_char, Nanos guard) {
    const bool enabled = escape_char >= 0 && escape_char <= 127;
    if (count_ == 0 && (!enabled || bytes.find(static_cast<char>(escape_char)) == std::string_view::npos)) {
      if (!bytes.empty()) last_byte_ = now;
      return;
    }
    for (char c : bytes) {
      if (count_ > 0 && now - last_plus_ > guard) count_ = 0;  // they came too slowly
      if (enabled && c == static_cast<char>(escape_char)) {
        if (count_ == 0) {
          if (now - last_byte_ >= guard) count_ = 1;
        } else {
          count_ = count_ < 3 ? count_ + 1 : 0;
        }
        last_plus_ = now;
      } else {
        count_ = 0;
      }
      last_byte_ = now;
    }
  }
  // Three escape characters wait for the silence after them.
  bool pending() const { return count_ == 3; }
  Nanos deadline(Nanos guard) const { return last_plus_ + guard; }
  bool due(Nanos now, Nanos guard) const { return pending() && now >= deadline(guard); }

 private:
  int count_ = 0;
  Nanos last_byte_ = 0;
  Nanos last_plus_ = 0;
};

// Received bytes at the line's speed: ten bits a byte, a little ahead at most (a clock tick's
// worth), so a quiet spell does not save up a burst.
class ReceivePacer {
 public:
  void start(Nanos now, long bits_per_second) {
    interval_ = std::max<Nanos>(1, 10 * kNanosPerSecond / std::max(1L, bits_per_second));
    burst_ = std::max<Nanos>(1, kTick / interval_);
    next_ = now;
  }
  // How many bytes may go now.
  std::size_t allowance(Nanos now) const {
    if (now < next_) return 0;
    return static_cast<std::size_t>(std::min<Nanos>(burst_, 1 + (now - next_) / interval_));
  }
  void took(std::size_t n, Nanos now) {
    if (n == 0) return;
    next_ = std::max(next_, now - (burst_ - 1) * interval_) + static_cast<Nanos>(n) * interval_;
  }
  // When the next byte may go.
  Nanos nextAt() const { return next_; }

 private:
  Nanos interval_ = 1;
  Nanos burst_ = 1;
  Nanos next_ = 0;
};

}  // namespace zarnok
