// Turns the bytes a terminal sends for keys into the PC's key texts: one character, or 0 and a
// scan code for function keys, Alt and Ctrl combinations and cursor keys.
//
// Escape sequences in the xterm forms (also as tmux sends them) are understood; unknown or
// malformed ones are dropped whole. A lone ESC becomes the ESC key once nothing has followed it
// for the ESC delay (kEscTimeout unless set): a key that comes sooner makes it Alt with that key.
// UTF-8 characters become their code-page-437 codes (or are dropped when the code page has none);
// bytes that are not UTF-8 pass as single characters.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace zarnok {

class KeyDecoder {
 public:
  static constexpr Nanos kEscTimeout = 35'000'000;
  static constexpr std::size_t kMaxSequence = 32;

  // How long a lone ESC waits for the key that would make it Alt.
  void setEscDelay(Nanos delay) { esc_delay_ = delay; }
  Nanos escDelay() const { return esc_delay_; }

  // Takes bytes that arrived at `now`.
  void feed(std::string_view bytes, Nanos now);
  // The next complete key, if any.
  bool next(std::string* key, Nanos now);
  // True when next() would give a key.
  bool hasKey(Nanos now);
  // Keys decoded and not yet taken.
  std::size_t queued() const { return keys_.size(); }
  // When the bytes held back (a lone ESC, an unfinished sequence) are settled; kForever if none.
  Nanos deadline() const { return pending_.empty() ? kForever : last_input_ + esc_delay_; }
  // Settles held-back bytes whose time is up.
  void expire(Nanos now);

 private:
  void decode(bool expired);

  std::string pending_;
  std::deque<std::string> keys_;
  Nanos last_input_ = 0;
  Nanos esc_delay_ = kEscTimeout;
};

}  // namespace zarnok
