// The built-in modem on the host: its calls are TCP connections, made without blocking by a
// TcpConnector and used through a non-blocking socket; its phonebook is a file read at each dial.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/host/host_clock.h"
#include "platform/host/serial_host_lines.h"
#include "platform/host/tcp_connector.h"
#include "platform/modem/modem.h"
#include "platform/modem/phonebook.h"

namespace zarnok {

namespace {

// The modem's own wait (S7, at most 255 s) decides when a call is given up; these only stop a
// stage that would otherwise never end.
constexpr Nanos kLookupTimeout = 255 * kNanosPerSecond;
constexpr Nanos kConnectTimeout = 255 * kNanosPerSecond;

bool RemoteGone(int e) {
  return e == ECONNRESET || e == EPIPE || e == ENOTCONN || e == ETIMEDOUT || e == ECONNABORTED ||
         e == EHOSTUNREACH || e == ENETUNREACH || e == ENETRESET;
}

LinkFailure FailureOf(const TcpConnector& c) {
  switch (c.failure()) {
    case TcpConnector::Failure::UnknownHost: return LinkFailure::UnknownHost;
    case TcpConnector::Failure::LookupFailed: return LinkFailure::NoNetwork;  // no name server to ask
    case TcpConnector::Failure::Connect:
      switch (c.connectErrno()) {
        case ECONNREFUSED: return LinkFailure::Refused;
        case ENETUNREACH:
        case ENETDOWN: return LinkFailure::NoNetwork;
        case ETIMEDOUT:
        case EHOSTUNREACH: return LinkFailure::TimedOut;
        default: return LinkFailure::Other;
      }
    case TcpConnector::Failure::None: break;
  }
  return LinkFailure::Other;
}

class SocketLink final : public ModemLink {
 public:
  SocketLink(const std::string& host, int port) {
    connector_.start(host, std::to_string(port), kLookupTimeout, kConnectTimeout);
    takeConnection();
  }
  ~SocketLink() override {
    if (fd_ >= 0) ::close(fd_);
  }

  State state() const override {
    if (fd_ >= 0) return closed_ ? State::Closed : State::Open;
    return connector_.busy() ? State::Connecting : State::Failed;
  }
  LinkFailure failure() const override {
    return state() == State::Failed ? FailureOf(connector_) : LinkFailure::None;
  }
  std::string reason() const override { return connector_.reason(); }

  std::size_t read(char* dst, std::size_t max) override {
    if (fd_ < 0 || closed_ || max == 0) return 0;
    for (;;) {
      const ssize_t n = ::recv(fd_, dst, max, MSG_DONTWAIT);
      if (n > 0) return static_cast<std::size_t>(n);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
      closed_ = true;  // the remote hung up (or the connection broke)
      return 0;
    }
  }

  std::size_t write(const char* src, std::size_t n) override {
    if (fd_ < 0) return 0;
    if (closed_) return n;
    for (;;) {
      const ssize_t sent = ::send(fd_, src, n, MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent >= 0) return static_cast<std::size_t>(sent);
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
      if (RemoteGone(errno)) closed_ = true;
      return n;  // nobody to take them
    }
  }

  void prepareWait(WaitList& list, bool want_read, bool want_write) override {
    slot_ = -1;
    if (connector_.busy()) {
      connector_.prepareWait(list);
      return;
    }
    if (fd_ < 0 || closed_) return;
    const unsigned events = (want_read ? kFdReadable : 0) | (want_write ? kFdWritable : 0);
    if (events != 0) slot_ = list.watch(fd_, events);
  }

  void serviceWait(const WaitList& list) override {
    if (connector_.busy()) {
      connector_.serviceWait(list);
      takeConnection();
    }
  }

 private:
  void takeConnection() {
    if (connector_.stage() != TcpConnector::Stage::Connected) return;
    fd_ = connector_.takeSocket();
    // Urgent data stays in the stream, where the telnet layer reads the IAC DM of a telnet
    // Synch (telnetd sends one after an interrupt). Out of band, the socket would take its
    // urgent byte out (telnetd makes that the IAC) and the DM would show as a glyph.
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  }

  TcpConnector connector_;
  int fd_ = -1;
  bool closed_ = false;
  int slot_ = -1;
};

class SocketNetwork final : public ModemNetwork {
 public:
  std::unique_ptr<ModemLink> connect(const std::string& host, int port) override {
    return std::make_unique<SocketLink>(host, port);
  }
};

// The phonebook file's text, as far as the modem reads one ("" when there is none).
std::string ReadPhonebookFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text(Phonebook::kMaxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in.gcount())));
  return text;
}

struct HostModemParts {
  HostClock clock;
  SocketNetwork network;
};

class HostModem final : private HostModemParts, public Modem {
 public:
  explicit HostModem(const HostModemOptions& options) : Modem(clock, network, ConfigFor(options)) {}

 private:
  static ModemConfig ConfigFor(const HostModemOptions& options) {
    ModemConfig config;
    config.pace = options.pace;
    const std::string path = options.phonebook.empty() ? std::string(kDefaultPhonebook) : options.phonebook;
    config.phonebook = [path] { return ReadPhonebookFile(path); };
    return config;
  }
};

}  // namespace

std::unique_ptr<SerialDevice> MakeHostModem(const HostModemOptions& options) {
  return std::make_unique<HostModem>(options);
}

}  // namespace zarnok
