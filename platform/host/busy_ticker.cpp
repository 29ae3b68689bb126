#include "platform/host/busy_ticker.h"

#include <signal.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace zarnok {

namespace {

itimerspec OneShot(Nanos after) {
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(after / kNanosPerSecond);
  spec.it_value.tv_nsec = static_cast<long>(after % kNanosPerSecond);
  return spec;
}

}  // namespace

BusyTicker::BusyTicker(Nanos interval) : interval_(std::max<Nanos>(interval, 1)) {}

// The timer and its thread come with the first start(), so a program that has not polled yet
// (on its way to its first screen) pays nothing for them.
bool BusyTicker::begin() {
  if (begun_) return timer_fd_ >= 0;
  begun_ = true;
  timer_fd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  if (timer_fd_ < 0) return false;
  // The helper takes no signals: they belong to the program's own thread.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  try {
    helper_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    ::close(timer_fd_);
    timer_fd_ = -1;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return timer_fd_ >= 0;
}

BusyTicker::~BusyTicker() {
  if (timer_fd_ < 0) return;
  quit_.store(true);
  const itimerspec now = OneShot(1);
  ::timerfd_settime(timer_fd_, 0, &now, nullptr);
  helper_.join();
  ::close(timer_fd_);
}

void BusyTicker::start() {
  if (!begin()) return;  // no timer: always due
  up_.store(false, std::memory_order_relaxed);
  const itimerspec spec = OneShot(interval_);
  if (::timerfd_settime(timer_fd_, 0, &spec, nullptr) != 0) up_.store(true, std::memory_order_relaxed);
}

void BusyTicker::run() {
  for (;;) {
    std::uint64_t expirations = 0;
    const ssize_t n = ::read(timer_fd_, &expirations, sizeof expirations);
    if (quit_.load()) return;
    if (n < 0 && errno == EINTR) continue;
    up_.store(true, std::memory_order_relaxed);
    if (n < 0) return;  // the timer is gone: the flag stays up
  }
}

}  // namespace zarnok
