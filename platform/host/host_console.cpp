#include "platform/host/host_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "platform/error.h"
#include "platform/host/host_console_guard.h"
#include "platform/host/host_console_terminal.h"

namespace zarnok {

namespace {

// How long a serial descriptor that reports a hang-up is left alone before it is watched again.
constexpr Nanos kSerialHangupRetry = 100'000'000;

std::string LocalTime(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, format, &local);
  return text;
}

timespec ToTimespec(Nanos n) {
  return timespec{static_cast<time_t>(n / kNanosPerSecond), static_cast<long>(n % kNanosPerSecond)};
}

}  // namespace

HostConsole::HostConsole(TextScreen& screen, SerialPort& serial, int in_fd, int out_fd)
    : screen_(screen), serial_(serial), in_fd_(in_fd) {
  if (!::isatty(in_fd) || !::isatty(out_fd))
    throw std::runtime_error("zarnok needs a terminal; its input and output must both be a terminal");
  winsize ws{};
  if (::ioctl(out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0 &&
      (ws.ws_row < TextScreen::kRows || ws.ws_col < TextScreen::kCols)) {
    throw std::runtime_error("zarnok needs a terminal of at least 80x25; this one is " +
                             std::to_string(ws.ws_col) + "x" + std::to_string(ws.ws_row));
  }
  guard_ = std::make_unique<HostConsoleGuard>(in_fd, out_fd);
  terminal_ = std::make_unique<HostConsoleTerminal>(in_fd, out_fd);
  guard_->setLeaveSequence(terminal_->leaveSequence());
  guard_->makeInputRaw();
  flush();
}

HostConsole::~HostConsole() {
  terminal_.reset();
  guard_.reset();
}

// --- keyboard ---------------------------------------------------------------------------------

void HostConsole::readInput() {
  while (!input_closed_ && keys_.queued() < kMaxQueuedKeys) {
    pollfd p{in_fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    if ((p.revents & POLLIN) == 0) {
      input_closed_ = true;  // hung up or gone, nothing left to read
      return;
    }
    char buf[4096];
    const ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      input_closed_ = true;
      return;
    }
    keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)), now());
    if (static_cast<std::size_t>(n) < sizeof buf) return;
  }
}

void HostConsole::endIfHungUp() {
  if (input_closed_ && !keys_.hasKey(now()) && keys_.deadline() == kForever) throw ProgramExit{1};
}

std::string HostConsole::poll() {
  readInput();
  flushIfDue();
  std::string key;
  if (keys_.next(&key, now())) return key;
  endIfHungUp();
  return {};
}

bool HostConsole::keyWaiting() {
  readInput();
  flushIfDue();
  if (keys_.hasKey(now())) return true;
  endIfHungUp();
  return false;
}

std::string HostConsole::waitKey() {
  for (;;) {
    std::string key = poll();
    if (!key.empty()) return key;
    wait(kForever, true, false);
  }
}

// --- waiting ------------------------------------------------------------------------------------

void HostConsole::waitForInput(Nanos deadline) { wait(deadline, true, true); }

void HostConsole::sleepUntil(Nanos deadline) { wait(deadline, false, false); }

void HostConsole::wait(Nanos deadline, bool key_wakes, bool serial_wakes) {
  for (;;) {
    readInput();
    const Nanos t = now();
    if (key_wakes) {
      if (keys_.hasKey(t)) return;
      endIfHungUp();
    } else {
      keys_.expire(t);
    }
    serial_.pump();
    if (serial_wakes && serial_.buffered() > 0) return;
    if (t >= deadline) return;
    takeResize();
    flush();
    block(std::min(deadline, keys_.deadline()));
  }
}

// One poll() on the keyboard, the serial line and the resize signal, until `until` at most.
void HostConsole::block(Nanos until) {
  pollfd fds[3];
  nfds_t count = 0;
  const Nanos t = now();
  const bool watch_keys = !input_closed_ && keys_.queued() < kMaxQueuedKeys;
  if (watch_keys) fds[count++] = {in_fd_, POLLIN, 0};
  const int serial_fd = serial_.pollFd();
  int serial_slot = -1;
  if (serial_fd >= 0 && !serial_.bufferFull()) {
    if (t >= serial_quiet_until_) {
      serial_slot = static_cast<int>(count);
      fds[count++] = {serial_fd, POLLIN, 0};
    } else {
      until = std::min(until, serial_quiet_until_);
    }
  }
  fds[count++] = {guard_->resizeFd(), POLLIN, 0};

  timespec timeout{};
  timespec* timeout_ptr = nullptr;
  if (until != kForever) {
    timeout = ToTimespec(std::max<Nanos>(0, until - t));
    timeout_ptr = &timeout;
  }
  if (::ppoll(fds, count, timeout_ptr, nullptr) <= 0) return;
  if (serial_slot >= 0) {
    const short ev = fds[serial_slot].revents;
    if ((ev & POLLIN) != 0) {
      serial_.pump();
    } else if ((ev & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Nobody on the other end: look again a little later rather than spin on it.
      serial_quiet_until_ = now() + kSerialHangupRetry;
    }
  }
}

// --- screen -------------------------------------------------------------------------------------

void HostConsole::takeResize() {
  if (guard_->takeResize()) terminal_->resize();
}

void HostConsole::flush() {
  terminal_->draw(screen_);
  last_flush_ = now();
}

void HostConsole::flushIfDue() {
  takeResize();
  if (!terminal_->stale(screen_)) return;
  if (now() - last_flush_ >= kFlushInterval) flush();
}

// --- clock and sound ----------------------------------------------------------------------------

Nanos HostConsole::now() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

std::string HostConsole::timeOfDay() { return LocalTime("%H:%M:%S"); }

std::string HostConsole::date() { return LocalTime("%m-%d-%Y"); }

void HostConsole::beep() { terminal_->bell(); }

void HostConsole::tone(double, Nanos, Nanos) {}

}  // namespace zarnok
