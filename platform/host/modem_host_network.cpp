// The built-in modem on the host: its calls are TCP connections, made without blocking by a
// TcpConnector and used through a non-blocking socket (an SSH call runs an SshSession over it);
// its phonebook is a file read at each dial, its known host keys OpenSSH's known_hosts file.

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/host/host_clock.h"
#include "platform/host/serial_host_lines.h"
#include "platform/host/tcp_connector.h"
#include "platform/modem/modem.h"
#include "platform/modem/phonebook.h"
#include "platform/modem/ssh_session.h"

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

// An SSH call: the TCP connection, then an SshSession over its socket.
class SshSocketLink final : public SshLink {
 public:
  SshSocketLink(const DialTarget& target, SshSessionConfig config) : config_(std::move(config)) {
    connector_.start(target.host, std::to_string(target.port), kLookupTimeout, kConnectTimeout);
    takeConnection();
  }

  State state() const override {
    if (session_ != nullptr) return session_->state();
    return connector_.busy() ? State::Connecting : State::Failed;
  }
  LinkFailure failure() const override {
    if (session_ != nullptr) return session_->failure();
    return state() == State::Failed ? FailureOf(connector_) : LinkFailure::None;
  }
  std::string reason() const override {
    if (session_ != nullptr) return session_->reason();
    return state() == State::Failed ? "ssh: no connection: " + connector_.reason() : std::string();
  }
  Step step() const override {
    if (session_ != nullptr) return session_->step();
    return connector_.busy() ? Step::Working : Step::Ended;
  }
  const std::string& hostKey() const override { return session_ != nullptr ? session_->hostKey() : none_; }
  void trustHostKey() override {
    if (session_ != nullptr) session_->trustHostKey();
  }
  const SshQuestion& question() const override { return session_ != nullptr ? session_->question() : no_question_; }
  void answer(SecretText& answer) override {
    if (session_ != nullptr) session_->answer(answer);
    answer.wipe();
  }
  std::string waitingFor() const override {
    return session_ != nullptr ? session_->waitingFor() : std::string("the connection");
  }
  void sendBreak() override {
    if (session_ != nullptr) session_->sendBreak();
  }

  std::size_t read(char* dst, std::size_t max) override { return session_ != nullptr ? session_->read(dst, max) : 0; }
  std::size_t write(const char* src, std::size_t n) override {
    return session_ != nullptr ? session_->write(src, n) : 0;
  }
  void prepareWait(WaitList& list, bool want_read, bool want_write) override {
    if (session_ != nullptr) {
      session_->prepareWait(list, want_read, want_write);
    } else if (connector_.busy()) {
      connector_.prepareWait(list);
    }
  }
  void serviceWait(const WaitList& list) override {
    if (session_ != nullptr) {
      session_->serviceWait(list);
    } else if (connector_.busy()) {
      connector_.serviceWait(list);
      takeConnection();
    }
  }

 private:
  void takeConnection() {
    if (connector_.stage() == TcpConnector::Stage::Connected) {
      session_ = std::make_unique<SshSession>(config_, connector_.takeSocket());
    }
  }

  SshSessionConfig config_;
  TcpConnector connector_;
  std::unique_ptr<SshSession> session_;
  const std::string none_;
  const SshQuestion no_question_;
};

// Who runs the program, and their home folder.
struct LocalUser {
  std::string name;
  std::string home;
};

LocalUser WhoRunsThis() {
  LocalUser user;
  passwd entry{};
  passwd* found = nullptr;
  char buf[4096];
  if (getpwuid_r(::getuid(), &entry, buf, sizeof buf, &found) == 0 && found != nullptr) {
    user.name = found->pw_name;
    user.home = found->pw_dir;
  }
  for (const char* var : {"USER", "LOGNAME"}) {
    const char* value = std::getenv(var);
    if (user.name.empty() && value != nullptr) user.name = value;
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') user.home = home;
  if (user.name.empty()) user.name = "user";
  return user;
}

class SocketNetwork final : public ModemNetwork {
 public:
  explicit SocketNetwork(std::string known_hosts) : known_hosts_(std::move(known_hosts)), user_(WhoRunsThis()) {}

  std::unique_ptr<ModemLink> connect(const std::string& host, int port) override {
    return std::make_unique<SocketLink>(host, port);
  }
  std::unique_ptr<SshLink> connectSsh(const DialTarget& target) override {
    SshSessionConfig config;
    config.host = target.host;
    config.port = target.port;
    config.user = target.user.empty() ? user_.name : target.user;
    config.ssh_folder = user_.home + "/.ssh";
    config.known_hosts = known_hosts_;
    return std::make_unique<SshSocketLink>(target, std::move(config));
  }

 private:
  std::string known_hosts_;
  LocalUser user_;
};

// --- the known_hosts file ------------------------------------------------------------------------

constexpr off_t kMaxKnownHosts = 64 << 20;

std::string DefaultKnownHosts() { return WhoRunsThis().home + "/.ssh/known_hosts"; }

bool ReadKnownHosts(const std::string& path, std::string* text, std::string* why) {
  text->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return true;  // no host is known yet
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok || !S_ISREG(st.st_mode) || st.st_size > kMaxKnownHosts) {
    *why = path + (!ok ? std::string(": ") + std::strerror(errno) : !S_ISREG(st.st_mode) ? ": not a file" : ": too large");
    ::close(fd);
    return false;
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0 && static_cast<off_t>(text->size()) + n <= kMaxKnownHosts) {
      text->append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ok = n == 0;
    if (!ok) *why = path + (n < 0 ? std::string(": ") + std::strerror(errno) : ": too large");
    break;
  }
  ::close(fd);
  return ok;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Appends a line, after a line end when the file does not end with one; ~/.ssh is made when it
// is missing, as OpenSSH makes it.
bool AppendKnownHost(const std::string& path, const std::string& line, std::string* why) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
      *why = folder.string() + ": " + std::strerror(errno);
      return false;
    }
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd < 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = true;
  struct stat st{};
  if (::fstat(fd, &st) == 0 && st.st_size > 0) {
    char last = '\n';
    ok = ::pread(fd, &last, 1, st.st_size - 1) == 1 && (last == '\n' || WriteAll(fd, "\n"));
  }
  ok = ok && WriteAll(fd, line);
  if (!ok) *why = path + ": " + std::strerror(errno);
  ::close(fd);
  return ok;
}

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
  explicit HostModemParts(const HostModemOptions& options)
      : known_hosts(options.known_hosts.empty() ? DefaultKnownHosts() : options.known_hosts), network(known_hosts) {}
  HostClock clock;
  std::string known_hosts;
  SocketNetwork network;
};

class HostModem final : private HostModemParts, public Modem {
 public:
  explicit HostModem(const HostModemOptions& options)
      : HostModemParts(options), Modem(clock, network, ConfigFor(options, known_hosts)) {}

 private:
  static ModemConfig ConfigFor(const HostModemOptions& options, const std::string& known_hosts) {
    ModemConfig config;
    config.pace = options.pace;
    const std::string path = options.phonebook.empty() ? std::string(kDefaultPhonebook) : options.phonebook;
    config.phonebook = [path] { return ReadPhonebookFile(path); };
    config.known_hosts.path = known_hosts;
    config.known_hosts.read = [known_hosts](std::string* text, std::string* why) {
      return ReadKnownHosts(known_hosts, text, why);
    };
    config.known_hosts.append = [known_hosts](const std::string& line, std::string* why) {
      return AppendKnownHost(known_hosts, line, why);
    };
    config.log = options.log;
    return config;
  }
};

}  // namespace

std::unique_ptr<SerialDevice> MakeHostModem(const HostModemOptions& options) {
  return std::make_unique<HostModem>(options);
}

}  // namespace zarnok
