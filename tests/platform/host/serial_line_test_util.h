// Helpers for the tests of the host serial lines: a port on a real line, and bounded waits for
// bytes on the port or on the peer's descriptor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_wait.h"
#include "platform/serial.h"
#include "platform/wait_core.h"

namespace zarnok::testing {

inline constexpr std::chrono::milliseconds kPeerTimeout{3000};

// Every byte value once, 0 to 255.
inline std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

// COM1 on the given host line, COM2 on none.
struct PortOnLine {
  explicit PortOnLine(std::unique_ptr<SerialDevice> line)
      : com1(std::move(line)), com2(MakeNoSerialDevice()), port(*com1, *com2, faults) {}
  std::unique_ptr<SerialDevice> com1;
  std::unique_ptr<SerialDevice> com2;
  FaultInjector faults;
  SerialPort port;
};

// The same port waiting in the host's wait core, as in the program.
struct PortWithWaits : PortOnLine {
  explicit PortWithWaits(std::unique_ptr<SerialDevice> line) : PortOnLine(std::move(line)) {
    waits.setSerial(&port);
    port.setWaits(&waits);
  }
  HostClock clock;
  HostPollBlocker blocker{clock};
  WaitCore waits{clock, blocker};
};

inline int MillisLeft(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Reads from the port until `n` bytes have come or the timeout passes.
inline std::string ReadPort(SerialPort& port, std::size_t n, std::chrono::milliseconds timeout = kPeerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  while (got.size() < n) {
    const int waiting = port.bytesWaiting();
    if (waiting > 0) {
      got += port.read(std::min<int>(waiting, static_cast<int>(n - got.size())));
      continue;
    }
    const int ms = MillisLeft(deadline);
    if (ms == 0) break;
    pollfd p{port.pollFd(), POLLIN, 0};
    if (p.fd < 0) break;
    poll(&p, 1, ms);
  }
  return got;
}

// Reads from a descriptor until `n` bytes have come, it ends, or the timeout passes.
inline std::string ReadFd(int fd, std::size_t n, std::chrono::milliseconds timeout = kPeerTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string got;
  char buf[4096];
  while (got.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) break;
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - got.size()));
    if (r <= 0) break;
    got.append(buf, static_cast<std::size_t>(r));
  }
  return got;
}

// Reads a line ending in '\n' (the '\n' not included).
inline std::string ReadLine(SerialPort& port) {
  std::string line;
  for (;;) {
    const std::string c = ReadPort(port, 1);
    if (c.empty() || c == "\n") return line;
    if (c != "\r") line += c;
  }
}

inline bool WriteFd(int fd, const std::string& bytes, std::chrono::milliseconds timeout = kPeerTimeout) {
  std::size_t done = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w > 0) {
      done += static_cast<std::size_t>(w);
      continue;
    }
    if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, MillisLeft(deadline)) <= 0) return false;
  }
  return true;
}

// The error number `f` raises, or 0 when it raises none.
inline int ErrorFrom(const std::function<void()>& f) {
  try {
    f();
  } catch (const PlatformError& e) {
    return e.number();
  }
  return 0;
}

// A listening socket on an ephemeral port of 127.0.0.1 (or ::1).
class TcpListener {
 public:
  explicit TcpListener(int family = AF_INET) {
    fd_ = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (family == AF_INET) {
      auto* in = reinterpret_cast<sockaddr_in*>(&addr);
      in->sin_family = AF_INET;
      in->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      len = sizeof *in;
    } else {
      auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
      in6->sin6_family = AF_INET6;
      in6->sin6_addr = in6addr_loopback;
      len = sizeof *in6;
    }
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && listen(fd_, 4) == 0 &&
          getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
    if (ok_) port_ = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&addr)->sin_port
                                             : reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  }
  ~TcpListener() {
    if (peer_ >= 0) close(peer_);
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  std::string port() const { return std::to_string(port_); }
  // The connection the line made, accepted within the timeout; -1 if none came.
  int accepted() {
    pollfd p{fd_, POLLIN, 0};
    if (peer_ < 0 && poll(&p, 1, static_cast<int>(kPeerTimeout.count())) == 1) peer_ = accept(fd_, nullptr, nullptr);
    return peer_;
  }
  void dropPeer() {
    close(peer_);
    peer_ = -1;
  }
  void stopListening() {
    close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int peer_ = -1;
  int port_ = 0;
  bool ok_ = false;
};

}  // namespace zarnok::testing
