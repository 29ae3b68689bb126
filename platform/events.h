// The one wait of the platform: nothing in the program spins while it waits.
//
// A wait names what may end it besides its deadline: a key, received bytes, the serial
// transmitter running empty, an event of the device behind the serial port. While it waits the
// platform keeps working: received bytes move into the serial receive buffer, typed keys are
// decoded and kept, the devices behind the port are serviced (their own descriptors and timers),
// the screen is drawn, sound is played.
#pragma once

#include <atomic>

#include "platform/clock.h"

namespace zarnok {

// What may end a wait (several can be named together: Wake::Key | Wake::Byte).
enum class Wake : unsigned {
  None = 0,
  Key = 1,               // a key is waiting
  Byte = 2,              // bytes are waiting in the serial receive buffer
  TransmitterEmpty = 4,  // everything written to the serial port has left it
  DeviceEvent = 8,       // the device behind the serial port has news (a connection made or lost)
};

constexpr Wake operator|(Wake a, Wake b) {
  return static_cast<Wake>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
constexpr Wake operator&(Wake a, Wake b) {
  return static_cast<Wake>(static_cast<unsigned>(a) & static_cast<unsigned>(b));
}
// True when `set` names `w`.
constexpr bool Names(Wake set, Wake w) { return (set & w) != Wake::None; }

// Thrown where the program waits or polls the keyboard once it has been asked from outside to
// end (a signal on the host; `signal` 0: the terminal has gone). The program catches it at its
// outer driver and ends in its own code: what it holds written, its files closed.
struct StopRequested {
  int signal = 0;
};

class Events {
 public:
  virtual ~Events() = default;

  // The request to end, from outside (safe from a signal handler or another thread). Every wait
  // from then on, and every keyboard poll, throws StopRequested until clearStop().
  void requestStop(int signal) { stop_.store(signal == 0 ? kTerminalGone : signal, std::memory_order_relaxed); }
  // Cheap enough for every pass of a loop that never waits.
  void throwIfStopRequested() const {
    if (const int s = stop_.load(std::memory_order_relaxed); s != kNoStop) [[unlikely]]
      throw StopRequested{s == kTerminalGone ? 0 : s};
  }
  // The program is ending: its last steps may wait again.
  void clearStop() { stop_.store(kNoStop, std::memory_order_relaxed); }

  // Blocks until one of the conditions named in `on` holds or the clock reaches `deadline`
  // (kForever: no deadline). Returns the named conditions that hold, Wake::None when the
  // deadline ended it. Returns at once when one of them already holds; a condition that is not
  // named never ends it (a key typed during a pause stays waiting for later).
  virtual Wake waitUntil(Nanos deadline, Wake on) = 0;

  // Until a key is waiting, bytes are waiting on the open serial port, or the deadline.
  void waitForInput(Nanos deadline = kForever) { waitUntil(deadline, Wake::Key | Wake::Byte); }
  // A pause timed on the clock: nothing ends it before the deadline.
  void sleepUntil(Nanos deadline) { waitUntil(deadline, Wake::None); }

 private:
  static constexpr int kNoStop = 0;
  static constexpr int kTerminalGone = -1;
  std::atomic<int> stop_{kNoStop};
};

}  // namespace zarnok
