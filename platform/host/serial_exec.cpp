// A program as the serial line: /bin/sh -c COMMAND runs on a new pseudo-terminal in its own
// session, started when the port opens and hung up when it closes. The command gets a terminal
// as a login would: cooked modes, 80x24, TERM=dumb unless the command sets its own.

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

#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"

extern char** environ;

namespace zarnok {

namespace {

constexpr auto kHangUpGrace = std::chrono::milliseconds(1000);
// Rows 1-24 of the screen are the terminal area.
constexpr unsigned short kChildRows = 24;
constexpr unsigned short kChildCols = 80;
constexpr const char* kChildTerm = "TERM=dumb";

// The modes a login's terminal has: lines edited and echoed, a carriage return read as the end
// of a line, line feeds written as CR LF, the signal and flow-control keys. Erase is the
// backspace (8), which is what the program's Backspace key sends.
void MakeLoginModes(termios* t) {
  t->c_iflag |= ICRNL | IXON;
  t->c_iflag &= ~static_cast<tcflag_t>(INLCR | IGNCR | ISTRIP | IUCLC);
  t->c_oflag |= OPOST | ONLCR;
  t->c_oflag &= ~static_cast<tcflag_t>(OCRNL | ONLRET | ONOCR);
  t->c_lflag |= ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | ICANON | ISIG | IEXTEN;
  t->c_cflag = (t->c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8 | CREAD;
  t->c_cc[VERASE] = '\b';
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
}

// Our environment with TERM naming what the screen understands. A command that wants another
// terminal type sets it itself ("TERM=ibm3101 /bin/sh").
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view var(*e);
    if (var.starts_with("TERM=") || var.starts_with("LINES=") || var.starts_with("COLUMNS=")) continue;
    env.emplace_back(var);
  }
  env.emplace_back(kChildTerm);
  return env;
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void RunChild(int slave, char* const argv[], char* const envp[]) {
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
  execve("/bin/sh", argv, envp);
  _exit(127);
}

// Opens a pty pair with the slave set up as a login's terminal. Returns false (errno set) on
// failure.
bool OpenChildPty(int* master, int* slave) {
  *master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (*master < 0) return false;
  char name[256];
  termios t{};
  if (grantpt(*master) == 0 && unlockpt(*master) == 0 && ptsname_r(*master, name, sizeof name) == 0 &&
      (*slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) >= 0) {
    const winsize size{kChildRows, kChildCols, 0, 0};
    if (tcgetattr(*slave, &t) == 0) {
      MakeLoginModes(&t);
      if (tcsetattr(*slave, TCSANOW, &t) == 0 && ioctl(*slave, TIOCSWINSZ, &size) == 0) return true;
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

  void open(const SerialParams& params) override {
    if (isOpen()) close();
    int master = -1, slave = -1;
    if (!OpenChildPty(&master, &slave))
      RaiseError(err::kDeviceUnavailable, "exec:" + command_ + ": " + std::strerror(errno));
    std::string sh = "sh", dash_c = "-c";
    char* const argv[] = {sh.data(), dash_c.data(), command_.data(), nullptr};
    std::vector<std::string> env = ChildEnvironment();
    std::vector<char*> envp;
    for (std::string& var : env) envp.push_back(var.data());
    envp.push_back(nullptr);
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t pid = fork();
    if (pid == 0) RunChild(slave, argv, envp.data());
    const int fork_errno = errno;
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    ::close(slave);  // only the child holds the slave now, so its end shows as a hang-up
    if (pid < 0) {
      ::close(master);
      RaiseError(err::kDeviceUnavailable, "exec:" + command_ + ": " + std::strerror(fork_errno));
    }
    child_ = pid;
    attach(master);
    setDataMask(DataMaskFor(params.data_bits));
  }

  // New line settings mean nothing to a program on a pty: while it runs it is kept, so the
  // close and open that start-up makes around the modem's format command start it only once.
  bool reopen(const SerialParams& params) override {
    if (isOpen() && !peerGone() && ChildRunning(child_)) {
      setDataMask(DataMaskFor(params.data_bits));
      return true;
    }
    open(params);
    return false;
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

  // Looks without reaping it, so close() still finds the child to hang up.
  static bool ChildRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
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
