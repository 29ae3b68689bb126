// A TCP connection as the serial line (a telnet BBS, a modem emulator on the network). Bytes
// pass unchanged: there is no telnet option handling.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

constexpr auto kConnectTimeout = std::chrono::seconds(5);

// Connects to one address before the deadline. Returns the socket, or -1 with errno set.
int ConnectOne(const addrinfo& ai, std::chrono::steady_clock::time_point deadline) {
  const int fd = socket(ai.ai_family, ai.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai.ai_protocol);
  if (fd < 0) return -1;
  int error = 0;
  if (connect(fd, ai.ai_addr, ai.ai_addrlen) != 0) {
    error = errno;
    while (error == EINPROGRESS || error == EINTR) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        error = ETIMEDOUT;
        break;
      }
      pollfd p{fd, POLLOUT, 0};
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0) {
        error = errno;
        continue;
      }
      if (ready == 0) continue;
      socklen_t len = sizeof error;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
    }
  }
  if (error != 0) {
    ::close(fd);
    errno = error;
    return -1;
  }
  const int on = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return fd;
}

class TcpLine final : public FdSerialLine {
 public:
  TcpLine(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {}
  ~TcpLine() override { close(); }

  void open(const SerialParams&) override {
    if (isOpen()) close();
    attach(connectToPeer());
  }

  void close() override {
    if (isOpen()) ::close(detach());
  }

  void setBreak(bool) override {}  // a connection has no break state

  std::string describe() const override {
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + port_;
  }

 protected:
  ssize_t writeSome(const void* data, std::size_t size) override {
    return send(fd(), data, size, MSG_NOSIGNAL);
  }

 private:
  int connectToPeer() {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int gai = getaddrinfo(host_.c_str(), port_.c_str(), &hints, &list);
    if (gai != 0) RaiseError(err::kDeviceUnavailable, describe() + ": " + gai_strerror(gai));
    const auto deadline = std::chrono::steady_clock::now() + kConnectTimeout;
    int fd = -1, last_errno = ECONNREFUSED;
    for (const addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
      fd = ConnectOne(*ai, deadline);
      if (fd < 0) last_errno = errno;
    }
    freeaddrinfo(list);
    if (fd < 0) RaiseError(err::kDeviceUnavailable, describe() + ": " + std::strerror(last_errno));
    return fd;
  }

  std::string host_;
  std::string port_;
};

}  // namespace

std::unique_ptr<FdSerialLine> MakeTcpLine(const std::string& host, const std::string& port) {
  return std::make_unique<TcpLine>(host, port);
}

}  // namespace zarnok
