// What takes part in the platform's waits, and how: each participant names the descriptors it
// wants watched and the time by which it needs service, the wait blocks until the first of them
// (or its own deadline), and every participant is then serviced.
//
// Participants: the keyboard (its terminal, the pause that settles a lone ESC), the serial port
// and the device behind it (its descriptor, connection attempts, timers of its own), the
// screen (drawn before blocking, its window-size signal), sound outputs.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"

namespace zarnok {

// Readiness of a descriptor, as poll() reports it.
inline constexpr unsigned kFdReadable = 1;
inline constexpr unsigned kFdWritable = 2;
inline constexpr unsigned kFdHangUp = 4;  // reported even when not asked for
inline constexpr unsigned kFdError = 8;   // the same

struct WaitFd {
  int fd;
  unsigned events;
  unsigned revents;
};

class WaitList {
 public:
  WaitList(Nanos now, Wake wanted) : now_(now), wanted_(wanted) {}

  // The time the wait was prepared at, and what the waiting caller named.
  Nanos now() const { return now_; }
  Wake wanted() const { return wanted_; }

  // Watches a descriptor for `events` (kFdReadable, kFdWritable); returns its slot.
  int watch(int fd, unsigned events) {
    fds_.push_back({fd, events, 0});
    return static_cast<int>(fds_.size() - 1);
  }
  // What happened on a slot once the wait has blocked (0 for a slot of -1).
  unsigned revents(int slot) const {
    return slot >= 0 && static_cast<std::size_t>(slot) < fds_.size() ? fds_[static_cast<std::size_t>(slot)].revents : 0;
  }
  // Wake up by this time at the latest.
  void wakeBy(Nanos t) {
    if (t < deadline_) deadline_ = t;
  }
  void wakeAfter(Nanos delay) { wakeBy(delay >= kForever - now_ ? kForever : now_ + delay); }
  Nanos deadline() const { return deadline_; }

  std::vector<WaitFd>& fds() { return fds_; }
  const std::vector<WaitFd>& fds() const { return fds_; }

 private:
  Nanos now_;
  Wake wanted_;
  Nanos deadline_ = kForever;
  std::vector<WaitFd> fds_;
};

class WaitParticipant {
 public:
  virtual ~WaitParticipant() = default;
  // Before blocking: watch descriptors, name a deadline.
  virtual void prepareWait(WaitList& list) = 0;
  // After blocking (on a descriptor, at a deadline, or early): do what is due.
  virtual void serviceWait(const WaitList& list) = 0;
};

// Where a wait blocks: poll() on the host, the virtual clock in the simulation.
class WaitBlocker {
 public:
  virtual ~WaitBlocker() = default;
  // Blocks until a descriptor of the list is ready (its revents filled in) or `until` passes.
  virtual void block(WaitList& list, Nanos until) = 0;
};

}  // namespace zarnok
