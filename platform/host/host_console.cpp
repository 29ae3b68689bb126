#include "platform/host/host_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "platform/error.h"
#include "platform/host/host_console_guard.h"
#include "platform/host/host_console_terminal.h"

namespace zarnok {

HostConsole::HostConsole(TextScreen& screen, Clock& clock, int in_fd, int out_fd)
    : screen_(screen), clock_(clock), in_fd_(in_fd) {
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
  // Nothing is drawn yet: the first frame is the program's first screen, at its first wait or
  // poll (last_flush_ lies far enough back for that).
}

HostConsole::~HostConsole() {
  terminal_.reset();
  guard_.reset();
}

// --- keyboard ---------------------------------------------------------------------------------

void HostConsole::readInput() {
  input_ticker_.start();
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
    keys_.feed(std::string_view(buf, static_cast<std::size_t>(n)), clock_.now());
    if (static_cast<std::size_t>(n) < sizeof buf) return;
  }
}

// A program that polls between every chunk of a flood would otherwise pay a system call (and
// a look at the clock) per chunk; a key is still seen within a millisecond, and at once by any
// wait.
void HostConsole::serviceIfDue() {
  if (!input_ticker_.due()) return;
  flushIfDue();
  readInput();
}

Nanos HostConsole::keyTime() { return keys_.deadline() == kForever ? 0 : clock_.now(); }

// The terminal has gone: the program ends as when a signal asks it to (its files written).
void HostConsole::endIfHungUp() {
  if (input_closed_ && !keys_.hasKey(keyTime()) && keys_.deadline() == kForever) throw StopRequested{0};
}

// A signal that asked the program to end is handed to the waits, which end the program's work
// at once; the check costs a load of one flag.
void HostConsole::takeStopSignal() {
  if (const int sig = HostConsoleGuard::stopSignal(); sig != 0 && waits_ != nullptr) {
    waits_->requestStop(sig);
    waits_->throwIfStopRequested();
  }
}

std::string HostConsole::poll() {
  takeStopSignal();
  serviceIfDue();
  std::string key;
  if (keys_.next(&key, keyTime())) return key;
  endIfHungUp();
  return {};
}

bool HostConsole::keyWaiting() {
  takeStopSignal();
  serviceIfDue();
  if (keys_.hasKey(keyTime())) return true;
  endIfHungUp();
  return false;
}

std::string HostConsole::waitKey() {
  for (;;) {
    std::string key = poll();
    if (!key.empty()) return key;
    if (waits_ == nullptr) throw std::logic_error("HostConsole::waitKey needs the platform's wait");
    waits_->waitUntil(kForever, Wake::Key);
  }
}

// --- taking part in waits -----------------------------------------------------------------------

void HostConsole::prepareWait(WaitList& list) {
  takeResize();
  if (clock_.now() - last_flush_ >= kFlushInterval) {
    flush();
  } else if (terminal_->stale(screen_)) {
    list.wakeBy(last_flush_ + kFlushInterval);
  }
  input_slot_ = -1;
  if (!input_closed_ && keys_.queued() < kMaxQueuedKeys) input_slot_ = list.watch(in_fd_, kFdReadable);
  resize_slot_ = list.watch(guard_->resizeFd(), kFdReadable);
  stop_slot_ = list.watch(guard_->stopFd(), kFdReadable);
  list.wakeBy(keys_.deadline());
}

void HostConsole::serviceWait(const WaitList& list) {
  if (list.revents(input_slot_) != 0) readInput();
  keys_.expire(clock_.now());
  if (list.revents(resize_slot_) != 0) takeResize();
  if (list.revents(stop_slot_) != 0) {
    char buf[16];
    while (::read(guard_->stopFd(), buf, sizeof buf) > 0) {
    }
    if (const int sig = HostConsoleGuard::stopSignal(); sig != 0 && waits_ != nullptr) waits_->requestStop(sig);
  }
}

// --- screen -------------------------------------------------------------------------------------

void HostConsole::takeResize() {
  if (guard_->takeResize()) terminal_->resize();
}

void HostConsole::flush() {
  terminal_->draw(screen_);
  last_flush_ = clock_.now();
}

void HostConsole::flushIfDue() {
  takeResize();
  if (!terminal_->stale(screen_)) return;
  if (clock_.now() - last_flush_ >= kFlushInterval) flush();
}

void HostConsole::bell() { terminal_->bell(); }

}  // namespace zarnok
