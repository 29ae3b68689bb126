#include "platform/host/host_console_guard.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>

#include "platform/host/exit_cleanup.h"

namespace zarnok {

namespace {

// Every signal whose default ends the program (unless it was ignored when the program started,
// as SIGPIPE is: a closed pipe or socket is then an error the program handles), and the fatal
// ones, which are always caught. The real-time signals are added in the constructor.
constexpr int kRestoreSignals[] = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                                   SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGPWR,  SIGSTKFLT};
constexpr int kFatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP};
constexpr int kMaxSignal = 65;

// Everything a signal handler needs, kept where it can reach it without locks or allocation.
struct GuardState {
  int in_fd = -1;
  int out_fd = -1;
  termios in_mode{};
  termios out_mode{};
  bool have_in_mode = false;
  bool have_out_mode = false;
  char leave[512] = {};
  std::size_t leave_len = 0;
  int resize_pipe[2] = {-1, -1};
  int stop_pipe[2] = {-1, -1};
  struct sigaction previous[kMaxSignal] = {};
  bool installed[kMaxSignal] = {};
};

GuardState g_state;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_resized = 0;
volatile std::sig_atomic_t g_restored = 0;
volatile std::sig_atomic_t g_stop_signal = 0;

// Async-signal-safe: write() and tcsetattr() only.
void RestoreTerminal() {
  if (g_restored) return;
  g_restored = 1;
  if (g_state.leave_len > 0) {
    const char* p = g_state.leave;
    std::size_t left = g_state.leave_len;
    while (left > 0) {
      const ssize_t n = ::write(g_state.out_fd, p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (g_state.have_out_mode) ::tcsetattr(g_state.out_fd, TCSADRAIN, &g_state.out_mode);
  if (g_state.have_in_mode) ::tcsetattr(g_state.in_fd, TCSADRAIN, &g_state.in_mode);
}

void OnStopSignal(int sig) {
  const int saved = errno;
  RestoreTerminal();
  RemoveLinksNow();
  // Hand the signal to whoever had it before us (usually the default: end the program).
  ::sigaction(sig, &g_state.previous[sig], nullptr);
  g_state.installed[sig] = false;
  ::raise(sig);
  errno = saved;
}

// The first signal that ends the program is handed to it; a second one (the program did not get
// round to ending) ends it at once.
void OnEndSignal(int sig) {
  if (g_stop_signal != 0) {
    OnStopSignal(sig);
    return;
  }
  const int saved = errno;
  g_stop_signal = sig;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_state.stop_pipe[1], &byte, 1);
  errno = saved;
}

void OnResize(int) {
  const int saved = errno;
  g_resized = 1;
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_state.resize_pipe[1], &byte, 1);
  errno = saved;
}

// Which earlier actions a handler does not replace.
enum class Keep { Nothing, Ignored, AnyButDefault };

// One call puts the handler in and reads what was there; an earlier action that is to stay goes
// back at once (the caller holds the signals blocked, so none arrives in between).
void Install(int sig, void (*handler)(int), Keep keep) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = handler == OnResize ? SA_RESTART : 0;
  struct sigaction old {};
  ::sigaction(sig, &sa, &old);
  const bool is_default = old.sa_handler == SIG_DFL && (old.sa_flags & SA_SIGINFO) == 0;
  if ((keep == Keep::Ignored && old.sa_handler == SIG_IGN && (old.sa_flags & SA_SIGINFO) == 0) ||
      (keep == Keep::AnyButDefault && !is_default)) {
    ::sigaction(sig, &old, nullptr);
    return;
  }
  g_state.previous[sig] = old;
  g_state.installed[sig] = true;
}

}  // namespace

HostConsoleGuard::HostConsoleGuard(int in_fd, int out_fd) {
  if (g_active) throw std::runtime_error("zarnok can drive only one terminal at a time");
  g_state = GuardState{};
  g_state.in_fd = in_fd;
  g_state.out_fd = out_fd;
  g_state.have_in_mode = ::tcgetattr(in_fd, &g_state.in_mode) == 0;
  g_state.have_out_mode = ::tcgetattr(out_fd, &g_state.out_mode) == 0;
  if (::pipe2(g_state.resize_pipe, O_NONBLOCK | O_CLOEXEC) != 0 || ::pipe2(g_state.stop_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
    throw std::runtime_error(std::string("zarnok cannot set up the terminal: ") + std::strerror(errno));
  g_resized = 0;
  g_stop_signal = 0;
  g_restored = 0;
  g_active = 1;
  sigset_t all, saved;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &saved);
  for (int sig : kRestoreSignals) Install(sig, OnEndSignal, Keep::Ignored);
  // A real-time signal some library has taken for itself stays its own.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX && sig < kMaxSignal; ++sig) Install(sig, OnEndSignal, Keep::AnyButDefault);
  for (int sig : kFatalSignals) Install(sig, OnStopSignal, Keep::Nothing);
  Install(SIGWINCH, OnResize, Keep::Nothing);
  ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

HostConsoleGuard::~HostConsoleGuard() {
  for (int sig = 1; sig < kMaxSignal; ++sig) {
    if (!g_state.installed[sig]) continue;
    ::sigaction(sig, &g_state.previous[sig], nullptr);
    g_state.installed[sig] = false;
  }
  // The full-screen mode was left in order already; only the modes go back here.
  g_state.leave_len = 0;
  RestoreTerminal();
  ::close(g_state.resize_pipe[0]);
  ::close(g_state.resize_pipe[1]);
  ::close(g_state.stop_pipe[0]);
  ::close(g_state.stop_pipe[1]);
  g_active = 0;
}

void HostConsoleGuard::setLeaveSequence(std::string_view bytes) {
  const std::size_t n = std::min(bytes.size(), sizeof(g_state.leave));
  g_state.leave_len = 0;
  std::memcpy(g_state.leave, bytes.data(), n);
  g_state.leave_len = n;
}

void HostConsoleGuard::makeInputRaw() {
  if (!g_state.have_in_mode) return;
  termios raw = g_state.in_mode;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | BRKINT | ISTRIP | PARMRK);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(g_state.in_fd, TCSADRAIN, &raw);
}

int HostConsoleGuard::resizeFd() const { return g_state.resize_pipe[0]; }

int HostConsoleGuard::stopFd() const { return g_state.stop_pipe[0]; }

int HostConsoleGuard::stopSignal() { return g_stop_signal; }

bool HostConsoleGuard::takeResize() {
  if (!g_resized) return false;
  g_resized = 0;
  char buf[64];
  while (::read(g_state.resize_pipe[0], buf, sizeof buf) > 0) {
  }
  return true;
}

}  // namespace zarnok
