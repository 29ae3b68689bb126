// A flag that goes up a set time after it was last started, for code that polls without waiting:
// looking at the flag costs a load, where reading the clock at every poll of a flood cost a
// tenth of the program's time.
//
// The kernel's timer (a timerfd) runs it; a helper thread that does nothing but wait on that
// timer raises the flag, so no system call of the program's own is ever interrupted, and nothing
// wakes while the ticker has not been started again. Where no timer can be had, the flag stays
// up (the caller then reads the clock every time, as it would without a ticker).
#pragma once

#include <atomic>
#include <thread>

#include "platform/clock.h"

namespace zarnok {

class BusyTicker {
 public:
  explicit BusyTicker(Nanos interval);
  ~BusyTicker();
  BusyTicker(const BusyTicker&) = delete;
  BusyTicker& operator=(const BusyTicker&) = delete;

  // Lowers the flag and starts the interval; the flag goes up when it is over.
  void start();
  // The interval since the last start() is over (or the ticker was never started).
  bool due() const { return up_.load(std::memory_order_relaxed); }

 private:
  bool begin();
  void run();

  Nanos interval_;
  bool begun_ = false;
  int timer_fd_ = -1;
  std::atomic<bool> up_{true};
  std::atomic<bool> quit_{false};
  std::thread helper_;
};

}  // namespace zarnok
