// The host's printers. LPT1 is whatever the command line named: nothing, a file appended to,
// or a command whose standard input receives the printout. LPT2 and LPT3 are not connected.
//
// The program ends its printed lines with a carriage return alone; the host gets ordinary
// lines ending in a line feed.
//
// A printer that cannot be opened or stops taking text (a file whose folder has gone, a
// command that has ended) is a printer that does not answer (24), the old printer switched off;
// only a full disk has a number of its own (27, out of paper).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/host/host_platform.h"

extern char** environ;

namespace zarnok {

namespace {

// How long a printer command may refuse input before the printer counts as not answering.
constexpr int kPipeStallMs = 10'000;

// CR LF and a lone CR become LF; the state carries over from one write to the next.
class LineEndTranslator {
 public:
  std::string translate(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
      if (c == '\n' && after_cr_) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = c == '\r';
      out.push_back(c == '\r' ? '\n' : c);
    }
    return out;
  }

 private:
  bool after_cr_ = false;
};

// The printer does not answer: `what` and the host's reason.
[[noreturn]] void NotAnswering(const std::string& what, int host_errno) {
  RaiseError(err::kDeviceTimeout, what + ": " + std::strerror(host_errno));
}

// A printer that is switched off: opening works, printing times out.
class NotConnectedPrinter final : public PrinterDevice {
 public:
  void write(std::string_view text) override {
    if (!text.empty()) RaiseError(err::kDeviceTimeout, "printer not connected");
  }
  void close() override {}
};

// Printing into a host file, appended to.
class FilePrinter final : public PrinterDevice {
 public:
  explicit FilePrinter(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) NotAnswering(path, errno);
  }
  ~FilePrinter() override { close(); }
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  void write(std::string_view text) override {
    if (fd_ < 0) NotAnswering(path_, EBADF);
    const std::string out = translator_.translate(text);
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        // A full disk is the printer running out of paper.
        if (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) RaiseError(err::kOutOfPaper, path_);
        NotAnswering(path_, errno);
      }
      done += static_cast<std::size_t>(n);
    }
  }

  void close() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  int fd_ = -1;
  LineEndTranslator translator_;
};

// Printer commands that have had their input closed but have not ended yet. They are
// collected without waiting, now and whenever a printer is opened or closed later.
class ChildReaper {
 public:
  ~ChildReaper() { reap(); }
  void add(pid_t pid) { pending_.push_back(pid); }
  void reap() {
    std::erase_if(pending_, [](pid_t pid) {
      int status = 0;
      const pid_t r = ::waitpid(pid, &status, WNOHANG);
      return r == pid || (r < 0 && errno == ECHILD);
    });
  }

 private:
  std::vector<pid_t> pending_;
};

// Holds SIGPIPE back while writing into a pipe, so a command that has gone away shows up as
// EPIPE instead of ending the program. A SIGPIPE raised meanwhile is taken off again.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&pipe_set_);
    sigaddset(&pipe_set_, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe_set_, &old_mask_);
  }
  ~SigpipeHold() {
    if (!was_pending_) {
      sigset_t pending;
      sigemptyset(&pending);
      sigpending(&pending);
      if (sigismember(&pending, SIGPIPE) == 1) {
        const timespec no_wait{0, 0};
        sigtimedwait(&pipe_set_, nullptr, &no_wait);
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeHold(const SigpipeHold&) = delete;
  SigpipeHold& operator=(const SigpipeHold&) = delete;

 private:
  sigset_t pipe_set_{};
  sigset_t old_mask_{};
  bool was_pending_ = false;
};

// Printing into the standard input of "/bin/sh -c COMMAND". The command's own output is
// discarded so it cannot disturb the screen.
class PipePrinter final : public PrinterDevice {
 public:
  PipePrinter(const std::string& command, std::shared_ptr<ChildReaper> reaper)
      : command_(command), reaper_(std::move(reaper)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) NotAnswering(command_, errno);
    int spawn_error = 0;
    pid_ = spawn(fds[0], &spawn_error);
    ::close(fds[0]);
    if (pid_ < 0) {
      ::close(fds[1]);
      NotAnswering(command_, spawn_error);
    }
    fd_ = fds[1];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  }
  ~PipePrinter() override { close(); }
  PipePrinter(const PipePrinter&) = delete;
  PipePrinter& operator=(const PipePrinter&) = delete;

  void write(std::string_view text) override {
    if (fd_ < 0) NotAnswering(command_, EBADF);
    const std::string out = translator_.translate(text);
    const SigpipeHold hold;
    std::size_t done = 0;
    while (done < out.size()) {
      const ssize_t n = ::write(fd_, out.data() + done, out.size() - done);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        waitUntilWritable();
      } else if (errno != EINTR) {
        NotAnswering(command_, errno);  // EPIPE: the command has ended
      }
    }
  }

  void close() override {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    reaper_->add(pid_);
    reaper_->reap();
  }

 private:
  pid_t spawn(int read_end, int* error) const {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_adddup2(&actions, read_end, STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::string sh = "/bin/sh", dash_c = "-c", cmd = command_;
    char* argv[] = {sh.data(), dash_c.data(), cmd.data(), nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    *error = rc;
    return rc == 0 ? pid : -1;
  }

  // The command is slow to read: wait (without spinning) until it takes more, or give up.
  void waitUntilWritable() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPipeStallMs);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) RaiseError(err::kDeviceTimeout, command_);
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r > 0) return;  // writable, or the reader is gone and the next write says so
      if (r < 0 && errno != EINTR) NotAnswering(command_, errno);
    }
  }

  std::string command_;
  std::shared_ptr<ChildReaper> reaper_;
  pid_t pid_ = -1;
  int fd_ = -1;
  LineEndTranslator translator_;
};

class HostPrinters final : public Printers {
 public:
  explicit HostPrinters(std::string lpt1) : lpt1_(std::move(lpt1)), reaper_(std::make_shared<ChildReaper>()) {}

  std::unique_ptr<PrinterDevice> open(int number) override {
    reaper_->reap();
    if (number < 1 || number > 3) RaiseError(err::kBadFileName, "LPT" + std::to_string(number));
    if (number != 1 || lpt1_.empty()) return std::make_unique<NotConnectedPrinter>();
    if (lpt1_.front() == '|') return std::make_unique<PipePrinter>(lpt1_.substr(1), reaper_);
    return std::make_unique<FilePrinter>(lpt1_);
  }

 private:
  std::string lpt1_;
  std::shared_ptr<ChildReaper> reaper_;
};

}  // namespace

std::unique_ptr<Printers> MakeHostPrinters(const std::string& lpt1) { return std::make_unique<HostPrinters>(lpt1); }

}  // namespace zarnok
