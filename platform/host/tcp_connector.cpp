#include "platform/host/tcp_connector.h"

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
#include <mutex>
#include <thread>

#include "platform/host/host_clock.h"
#include "platform/host/host_wait.h"

namespace zarnok {

namespace {

Nanos MonotonicNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<Nanos>(ts.tv_sec) * kNanosPerSecond + ts.tv_nsec;
}

}  // namespace

void TcpConnector::AddrInfoFree::operator()(addrinfo* list) const {
  if (list != nullptr) freeaddrinfo(list);
}

// A name look-up on a thread of its own, shared with it: the connector may give up on it at any
// time and the thread finishes alone. The pipe becomes readable when the answer is there.
class TcpConnector::Lookup {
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

TcpConnector::TcpConnector() = default;

TcpConnector::~TcpConnector() { cancel(); }

void TcpConnector::start(const std::string& host, const std::string& port, Nanos lookup_timeout,
                         Nanos connect_timeout) {
  cancel();
  host_ = host;
  port_ = port;
  connect_timeout_ = connect_timeout;
  failure_ = Failure::None;
  reason_.clear();
  last_errno_ = 0;
  if (lookUpNumeric()) return;
  lookup_ = Lookup::Start(host_, port_);
  if (lookup_ == nullptr) {
    fail(Failure::LookupFailed, std::string("cannot look up the name: ") + std::strerror(errno));
    return;
  }
  stage_ = Stage::Resolving;
  deadline_ = MonotonicNow() + lookup_timeout;
}

void TcpConnector::cancel() {
  lookup_.reset();
  if (connecting_fd_ >= 0) ::close(connecting_fd_);
  connecting_fd_ = -1;
  if (connected_fd_ >= 0) ::close(connected_fd_);
  connected_fd_ = -1;
  addresses_.reset();
  next_address_ = nullptr;
  stage_ = Stage::Idle;
}

int TcpConnector::takeSocket() {
  const int fd = connected_fd_;
  connected_fd_ = -1;
  if (stage_ == Stage::Connected) stage_ = Stage::Idle;
  return fd;
}

void TcpConnector::prepareWait(WaitList& list) {
  slot_ = -1;
  if (stage_ == Stage::Resolving) {
    slot_ = list.watch(lookup_->readyFd(), kFdReadable);
    list.wakeBy(deadline_);
  } else if (stage_ == Stage::Connecting) {
    slot_ = list.watch(connecting_fd_, kFdWritable);
    list.wakeBy(deadline_);
  }
}

void TcpConnector::serviceWait(const WaitList& list) {
  if (stage_ == Stage::Resolving) {
    if (list.revents(slot_) != 0) {
      takeAddresses();
    } else if (MonotonicNow() >= deadline_) {
      fail(Failure::LookupFailed, "the name look-up took too long");
    }
  } else if (stage_ == Stage::Connecting) {
    if (list.revents(slot_) != 0) {
      connectDone();
    } else if (MonotonicNow() >= deadline_) {
      ::close(connecting_fd_);
      connecting_fd_ = -1;
      last_errno_ = ETIMEDOUT;
      fail(Failure::Connect, std::strerror(ETIMEDOUT));
    }
  }
}

void TcpConnector::finishBlocking() {
  if (!busy()) return;
  HostClock clock;
  HostPollBlocker blocker(clock);
  while (busy()) {
    WaitList list(clock.now(), Wake::DeviceEvent);
    prepareWait(list);
    blocker.block(list, list.deadline());
    serviceWait(list);
  }
}

void TcpConnector::fail(Failure failure, std::string why) {
  failure_ = failure;
  reason_ = std::move(why);
  lookup_.reset();
  addresses_.reset();
  next_address_ = nullptr;
  stage_ = Stage::Failed;
}

// An address written as digits needs no look-up.
bool TcpConnector::lookUpNumeric() {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* list = nullptr;
  if (getaddrinfo(host_.c_str(), port_.c_str(), &hints, &list) != 0) return false;
  startConnecting(AddrList(list));
  return true;
}

void TcpConnector::takeAddresses() {
  AddrList list;
  int gai = 0;
  if (!lookup_->take(&list, &gai)) return;
  lookup_.reset();
  if (gai != 0) {
    const bool unknown = gai == EAI_NONAME || gai == EAI_NODATA || gai == EAI_ADDRFAMILY;
    fail(unknown ? Failure::UnknownHost : Failure::LookupFailed, gai_strerror(gai));
    return;
  }
  startConnecting(std::move(list));
}

void TcpConnector::startConnecting(AddrList list) {
  addresses_ = std::move(list);
  next_address_ = addresses_.get();
  deadline_ = MonotonicNow() + connect_timeout_;
  last_errno_ = ECONNREFUSED;
  tryNextAddress();
}

// Starts a connection to the next address; moves on at once past those that fail at once.
void TcpConnector::tryNextAddress() {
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
  fail(Failure::Connect, std::strerror(last_errno_));
}

void TcpConnector::connectDone() {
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

void TcpConnector::connected(int fd) {
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  addresses_.reset();
  next_address_ = nullptr;
  connected_fd_ = fd;
  stage_ = Stage::Connected;
}

}  // namespace zarnok
