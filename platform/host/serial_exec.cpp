// A program as the serial line: /bin/sh -c COMMAND runs on a new pseudo-terminal in its own
// session, started when the port opens and hung up when it closes.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

constexpr auto kHangUpGrace = std::chrono::milliseconds(1000);

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int slave, char* const argv[]) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  close_range(STDERR_FILENO + 1, ~0U, 0);  // nothing of ours leaks into the command
  // Signals stay blocked from before the fork until every handler is back to its default: a
  // hang-up that comes early must not run one of our handlers in the child, which would put
  // our own terminal back into line mode.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv("/bin/sh", argv);
  _exit(127);
}

// Opens a pty pair with the slave in raw mode. Returns false (errno set) on failure.
bool OpenRawPty(int* master, int* slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*master < 0) return false;
  char name[256];
  termios t{};
  if (grantpt(*master) == 0 && unlockpt(*master) == 0 && ptsname_r(*master, name, sizeof name) == 0 &&
      (*slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0) {
    if (tcgetattr(*slave, &t) == 0) {
      cfmakeraw(&t);
      if (tcsetattr(*slave, TCSANOW, &t) == 0) return true;
    }
    const int e = errno;
    ::close(*slave);
    errno = e;
  }
  const int e = errno;
  ::close(*master);
  errno = e;
  return false;
}

class ExecLine final : public FdSerialLine {
 public:
  explicit ExecLine(std::string command) : command_(std::move(command)) {}
  ~ExecLine() override { close(); }

  void open(const SerialParams&) override {
    if (isOpen()) close();
    int master = -1, slave = -1;
    if (!OpenRawPty(&master, &slave))
      RaiseError(err::kDeviceUnavailable, "exec:" + command_ + ": " + std::strerror(errno));
    std::string sh = "sh", dash_c = "-c";
    char* const argv[] = {sh.data(), dash_c.data(), command_.data(), nullptr};
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = fork();
    if (pid == 0) RunChild(slave, argv);
    const int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(slave);  // only the child holds the slave now, so its end shows as a hang-up
    if (pid < 0) {
      ::close(master);
      RaiseError(err::kDeviceUnavailable, "exec:" + command_ + ": " + std::strerror(fork_errno));
    }
    child_ = pid;
    attach(master);
  }

  void close() override {
    if (!isOpen()) return;
    Signal(child_, SIGHUP);
    ::close(detach());
    Reap(child_);
    child_ = -1;
  }

  std::string describe() const override { return "exec:" + command_; }

 private:
  // To the child's process group, or to the child alone if it has not made its session yet.
  static void Signal(pid_t pid, int sig) {
    if (kill(-pid, sig) != 0) kill(pid, sig);
  }

  // Waits about a second for the hung-up child, then kills its process group.
  static void Reap(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kHangUpGrace;
    for (;;) {
      const pid_t r = waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return;
      if (std::chrono::steady_clock::now() >= deadline) break;
      poll(nullptr, 0, 10);
    }
    Signal(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }

  std::string command_;
  pid_t child_ = -1;
};

}  // namespace

std::unique_ptr<FdSerialLine> MakeExecLine(const std::string& command) {
  return std::make_unique<ExecLine>(command);
}

}  // namespace zarnok
