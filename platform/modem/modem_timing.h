// The built-in modem's timers of the data state: the escape "+++" with its guard times, the
// program's own commands during a call with the guard time before them, and the pace of
// received bytes at the line's speed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/modem/modem_commands.h"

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

// The program's own commands during a call (the byte 14, "T 0" and CR before a transmission;
// "F 3" or "F 4" when the parameters change) are taken out of the data, and nothing else is: a
// line is a command only when its 14 is the first byte the program wrote after the guard time
// of silence. That 14 and what follows are held until the line is known: at its terminator it is
// a command (not sent on) or data; at the first byte no command can have, at the most a command
// line can hold, or once the guard time after the 14 has passed, it is data. Data is always
// given on unchanged and in order, so binary data and transfers pass as they are.
class CallCommandGuard {
 public:
  // The 14, the longest line and its terminator.
  static constexpr std::size_t kMaxHeld = CommandLineReader::kMaxLine + 2;

  // A call goes on line (the silence before the first command counts from here).
  void restart(Nanos now) {
    held_.clear();
    last_write_ = now;
  }
  // Bytes the program writes at `now`. Held bytes found to be data are appended to `released`,
  // the commands found to `commands`; returns the rest of `bytes`, which is data after
  // `released`. A line feed right after a command's terminator (the port adds it to every CR
  // on a line with line feeds) belongs to the command.
  std::string_view write(std::string_view bytes, Nanos now, Nanos guard, char terminator, std::string* released,
                         std::vector<ModemCommand>* commands) {
    if (bytes.empty()) return bytes;
    expire(now, guard, released);
    std::size_t i = 0;
    if (!holding() && bytes[0] == kPcjrIntroducer && now - last_write_ >= guard) {
      held_at_ = now;
      held_.push_back(bytes[i++]);
    }
    last_write_ = now;
    while (holding() && i < bytes.size()) {
      const char c = bytes[i++];
      held_.push_back(c);
      if (c == terminator) {
        const ParsedCommandLine line = ParsePcjrCommand(std::string_view(held_).substr(1, held_.size() - 2));
        if (line.ok && IsCallCommand(line.commands.front())) {
          commands->push_back(line.commands.front());
          held_.clear();
          if (i < bytes.size() && bytes[i] == '\n') ++i;
        } else {
          release(released);
        }
      } else if (held_.size() >= kMaxHeld || !CouldBeCallCommand(std::string_view(held_).substr(1))) {
        release(released);
      }
    }
    return bytes.substr(i);
  }
  bool holding() const { return !held_.empty(); }
  // When held bytes become data.
  Nanos deadline(Nanos guard) const { return held_at_ + guard; }
  void expire(Nanos now, Nanos guard, std::string* released) {
    if (holding() && now >= deadline(guard)) release(released);
  }

 private:
  void release(std::string* released) {
    released->append(held_);
    held_.clear();
  }

  std::string held_;  // the 14 and what followed it
  Nanos held_at_ = 0;
  Nanos last_write_ = 0;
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
