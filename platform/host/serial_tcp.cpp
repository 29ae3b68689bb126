// A TCP connection as the serial line (a telnet BBS, a modem emulator on the network). Bytes
// pass unchanged: there is no telnet option handling.
//
// Opening never blocks the program: the host name is looked up on a helper thread (numeric
// addresses at once) and the connection is made with a non-blocking connect; both are serviced
// in the platform's waits, so keys are kept and the screen is drawn meanwhile. The port waits for
// the outcome and reports a failure as 68 with the reason.

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/error.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_wait.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

constexpr Nanos kLookupTimeout = 10 * kNanosPerSecond;
constexpr Nanos kConnectTimeout = 5 * kNanosPerSecond;

Nanos MonotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

struct AddrInfoFree {
  void operator()(addrinfo* list) const {
    if (list != nullptr) freeaddrinfo(list);
  }
};
using AddrList = std::unique_ptr<addrinfo, AddrInfoFree>;

// A name look-up on a thread of its own, shared with it: the line may give up on it at any time
// and the thread finishes alone. The pipe becomes readable when the answer is there.
class Lookup {
 public:
  static std::shared_ptr<Lookup> Start(const std::string& host, const std::string& port) {
    auto lookup = std::shared_ptr<Lookup>(new Lookup);
    if (::pipe2(lookup->pipe_, O_NONBLOCK | O_CLOEXEC) != 0) return nullptr;
    // The thread takes no signals: they belong to the program's own thread.
    sigset_t all, saved;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
      std::thread([lookup, host, port] { lookup->run(host, port); }).detach();
    } catch (const std::system_error&) {
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      return nullptr;
    }
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return lookup;
  }
  ~Lookup() {
    for (int fd : pipe_) {
      if (fd >= 0) ::close(fd);
    }
  }
  int readyFd() const { return pipe_[0]; }
  // The answer, once the pipe is readable: the addresses, or nullptr with the error in `gai`.
  bool take(AddrList* list, int* gai) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!done_) return false;
    *list = std::move(result_);
    *gai = gai_;
    return true;
  }

 private:
  Lookup() = default;
  void run(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int gai = getaddrinfo(host.c_str(), port.c_str(), &hints, &list);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_.reset(list);
      gai_ = gai;
      done_ = true;
    }
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], &byte, 1);
  }

  int pipe_[2] = {-1, -1};
  std::mutex mutex_;
  AddrList result_;
  int gai_ = 0;
  bool done_ = false;
};

class TcpLine final : public FdSerialLine {
 public:
  TcpLine(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
  ~TcpLine() override { close(); }

  void open(const SerialParams&) override {
    close();
    failure_.clear();
    if (!lookUpNumeric()) {
      lookup_ = Lookup::Start(host_, port_);
      if (lookup_ == nullptr) {
        fail(std::string("cannot look up the name: ") + std::strerror(errno));
        return;
      }
      stage_ = Stage::Resolving;
      deadline_ = MonotonicNow() + kLookupTimeout;
    }
  }

  bool opening() const override { return stage_ == Stage::Resolving || stage_ == Stage::Connecting; }

  void finishOpen() override {
    if (opening()) {  // nobody serviced us in a wait: decide it here
      HostClock clock;
      HostPollBlocker blocker(clock);
      while (opening()) {
        WaitList list(clock.now(), Wake::DeviceEvent);
        prepareWait(list, false);
        blocker.block(list, list.deadline());
        serviceWait(list);
      }
    }
    if (stage_ == Stage::Failed) {
      stage_ = Stage::Closed;
      RaiseError(err::kDeviceUnavailable, describe() + ": " + failure_);
    }
  }

  // A connection means nothing by its parameters: it is kept as long as the peer is there.
  bool reopen(const SerialParams& params) override {
    if (isOpen() && !peerGone()) return true;
    open(params);
    return false;
  }

  void close() override {
    lookup_.reset();  // a look-up under way finishes on its own
    if (connecting_fd_ >= 0) ::close(connecting_fd_);
    connecting_fd_ = -1;
    addresses_.reset();
    next_address_ = nullptr;
    if (isOpen()) ::close(detach());
    stage_ = Stage::Closed;
  }

  void setBreak(bool) override {}  // a connection has no break state

  std::string describe() const override {
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + port_;
  }

  void prepareWait(WaitList& list, bool want_input) override {
    slot_ = -1;
    switch (stage_) {
      case Stage::Resolving:
        slot_ = list.watch(lookup_->readyFd(), kFdReadable);
        list.wakeBy(deadline_);
        return;
      case Stage::Connecting:
        slot_ = list.watch(connecting_fd_, kFdWritable);
        list.wakeBy(deadline_);
        return;
      default:
        FdSerialLine::prepareWait(list, want_input);
        return;
    }
  }

  void serviceWait(const WaitList& list) override {
    switch (stage_) {
      case Stage::Resolving:
        if (list.revents(slot_) != 0) {
          takeAddresses();
        } else if (MonotonicNow() >= deadline_) {
          fail("the name look-up took too long");
        }
        return;
      case Stage::Connecting:
        if (list.revents(slot_) != 0) {
          connectDone();
        } else if (MonotonicNow() >= deadline_) {
          ::close(connecting_fd_);
          connecting_fd_ = -1;
          fail(std::strerror(ETIMEDOUT));
        }
        return;
      default:
        FdSerialLine::serviceWait(list);
        return;
    }
  }

 protected:
  ssize_t writeSome(const void* data, std::size_t size) override {
    return send(fd(), data, size, MSG_NOSIGNAL);
  }

 private:
  enum class Stage { Closed, Resolving, Connecting, Open, Failed };

  void fail(std::string why) {
    failure_ = std::move(why);
    lookup_.reset();
    addresses_.reset();
    next_address_ = nullptr;
    stage_ = Stage::Failed;
  }

  // An address written as digits needs no look-up.
  bool lookUpNumeric() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &list) != 0) return false;
    startConnecting(AddrList(list));
    return true;
  }

  void takeAddresses() {
    AddrList list;
    int gai = 0;
    if (!lookup_->take(&list, &gai)) return;
    lookup_.reset();
    if (gai != 0) {
      fail(gai_strerror(gai));
      return;
    }
    startConnecting(std::move(list));
  }

  void startConnecting(AddrList list) {
    addresses_ = std::move(list);
    next_address_ = addresses_.get();
    deadline_ = MonotonicNow() + kConnectTimeout;
    last_errno_ = ECONNREFUSED;
    tryNextAddress();
  }

  // Starts a connection to the next address; moves on at once past those that fail at once.
  void tryNextAddress() {
    while (next_address_ != nullptr) {
      const addrinfo& ai = *next_address_;
      next_address_ = ai.ai_next;
      const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
      if (fd < 0) {
        last_errno_ = errno;
        continue;
      }
      if (connect(fd, ai.ai_addr, ai.ai_addrlen) == 0) {
        connected(fd);
        return;
      }
      if (errno == EINPROGRESS || errno == EINTR) {
        connecting_fd_ = fd;
        stage_ = Stage::Connecting;
        return;
      }
      last_errno_ = errno;
      ::close(fd);
    }
    fail(std::strerror(last_errno_));
  }

  void connectDone() {
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(connecting_fd_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    const int fd = connecting_fd_;
    connecting_fd_ = -1;
    if (error == 0) {
      connected(fd);
      return;
    }
    ::close(fd);
    last_errno_ = error;
    tryNextAddress();
  }

  void connected(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    addresses_.reset();
    next_address_ = nullptr;
    attach(fd);
    stage_ = Stage::Open;
  }

  std::string host_;
  std::string port_;
  Stage stage_ = Stage::Closed;
  std::shared_ptr<Lookup> lookup_;
  AddrList addresses_;
  const addrinfo* next_address_ = nullptr;
  int connecting_fd_ = -1;
  int last_errno_ = ECONNREFUSED;
  int slot_ = -1;
  Nanos deadline_ = 0;
  std::string failure_;
};

}  // namespace

std::unique_ptr<FdSerialLine> MakeTcpLine(const std::string& host, const std::string& port) {
  return std::make_unique<TcpLine>(host, port);
}

}  // namespace zarnok
