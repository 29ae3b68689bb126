// A simulated network behind the built-in modem, on the virtual clock: services at host:port that
// answer a call after a delay, refuse it (busy) or never answer; names nobody knows; a network
// that is not there. The remote of a call sends bytes at virtual times, answers what it gets,
// takes bytes at a rate of its own and hangs up. It speaks telnet as a server unless told not to:
// it answers the modem's negotiations, asks for the terminal type and the window size, doubles
// IAC in what it sends and takes it out of what it gets. An SSH remote (listenSsh) plays an SSH
// server's part of a call as the modem sees it: the key exchange with its host key, the log-in's
// questions and the shell, each step taking a little virtual time; once the shell is open, bytes
// pass as they are.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/modem/modem_link.h"
#include "platform/modem/ssh_link.h"

namespace zarnok {

struct SimCall;

// How a simulated SSH server takes a call.
struct SimSshServer {
  struct Prompt {
    std::string text;    // what the log-in asks ("root@bbs.example.org's password: ")
    bool echo = false;
    std::string answer;  // the right answer
  };
  std::string host_key;                // in the wire format
  Nanos step = 10'000'000;             // each exchange with the server
  bool silent = false;                 // takes the connection and never speaks
  std::string kex_failure;             // the key exchange fails, for this reason
  std::vector<Prompt> prompts;         // asked in turn; none: the "none" log-in is accepted
  int tries = 3;                       // wrong answers to a prompt before the log-in fails
  bool refuse_shell = false;
  Nanos hang_up_after = kForever;      // the server hangs up this long after it took the call
};

class SimRemote {
 public:
  using Responder = std::function<void(SimRemote& remote, std::string_view data)>;

  explicit SimRemote(Clock& clock) : clock_(clock) {}
  ~SimRemote();

  // --- how calls are answered ----------------------------------------------------------------
  // A call is answered this long after it is placed (default at once).
  void setAnswerDelay(Nanos delay) { answer_delay_ = delay; }
  // Speaks telnet (the default) or passes bytes as they are.
  void setTelnet(bool on) { telnet_ = on; }
  // Called with the data of every write that reaches the remote; may send() an answer.
  void setResponder(Responder responder) { responder_ = std::move(responder); }
  // The remote takes at most `window` bytes ahead of what it has read at `bytes_per_second`
  // (a slow reader); by default it takes everything at once.
  void setReadRate(std::size_t window, double bytes_per_second);
  std::size_t readWindow() const { return window_; }
  double readRate() const { return read_rate_; }

  // --- the call in progress ------------------------------------------------------------------
  bool connected() const;
  int calls() const { return calls_; }
  // Data for the modem, arriving `delay` from now (IAC doubled when speaking telnet).
  void send(std::string_view data, Nanos delay = 0);
  // Bytes exactly as they go on the connection (negotiations of a test's own).
  void sendRaw(std::string_view bytes, Nanos delay = 0);
  // The remote hangs up `delay` from now, after what it has sent before.
  void hangUp(Nanos delay = 0);

  // --- what the remote got -------------------------------------------------------------------
  // The data (telnet taken out when speaking it) and the bytes exactly as they came, of every
  // call so far.
  const std::string& received() const { return received_; }
  const std::string& receivedRaw() const { return received_raw_; }
  void clearReceived() {
    received_.clear();
    received_raw_.clear();
  }
  // Bytes sent on the current call (as they go on the connection) that the modem has not read.
  std::size_t unread() const;
  // An SSH server's part (listenSsh).
  SimSshServer& ssh() { return ssh_; }
  bool speaksSsh() const { return ssh_enabled_; }
  // Who logged in on the last SSH call, and every answer its log-in got.
  const std::string& sshUser() const { return ssh_user_; }
  const std::vector<std::string>& sshAnswers() const { return ssh_answers_; }

  // What the modem said about itself on the current call.
  const std::string& terminalType() const { return terminal_type_; }
  std::string windowSize() const { return window_size_; }
  int breaks() const { return breaks_; }
  bool modemHungUp() const;

 private:
  friend class SimNetwork;
  friend class SimLinkImpl;
  friend class SimSshLink;
  std::shared_ptr<SimCall> placeCall();
  void took(std::string_view bytes);
  void telnetEvent(void* event);

  Clock& clock_;
  Nanos answer_delay_ = 0;
  bool telnet_ = true;
  Responder responder_;
  std::size_t window_ = 0;  // 0: no limit
  double read_rate_ = 0;
  int calls_ = 0;
  std::shared_ptr<SimCall> call_;
  std::string received_;
  std::string received_raw_;
  std::string terminal_type_;
  std::string window_size_;
  int breaks_ = 0;
  bool ssh_enabled_ = false;
  SimSshServer ssh_;
  std::string ssh_user_;
  std::vector<std::string> ssh_answers_;
};

class SimNetwork final : public ModemNetwork {
 public:
  explicit SimNetwork(Clock& clock) : clock_(clock) {}

  // A service at host:port that answers calls.
  SimRemote& listen(const std::string& host, int port);
  // An SSH server at host:port.
  SimRemote& listenSsh(const std::string& host, int port = 22);
  // Who logs in to SSH systems when a dial names nobody.
  void setLoginName(std::string name) { login_name_ = std::move(name); }
  // A known host where nothing listens on that port: the call is refused.
  void refuse(const std::string& host, int port);
  // A known host that never answers on that port.
  void silent(const std::string& host, int port);
  // No network at all: every call fails at once.
  void setNetworkDown(bool down) { down_ = down; }
  // A look-up of a name takes this long (default 10 ms); an unknown name fails then.
  void setLookupDelay(Nanos delay) { lookup_delay_ = delay; }

  // "host:port" of every call placed, in order.
  const std::vector<std::string>& dialed() const { return dialed_; }

  std::unique_ptr<ModemLink> connect(const std::string& host, int port) override;
  std::unique_ptr<SshLink> connectSsh(const DialTarget& target) override;

 private:
  enum class Kind { Listen, Refuse, Silent };
  struct Service {
    Kind kind;
    std::unique_ptr<SimRemote> remote;
  };
  static std::string Key(const std::string& host, int port);
  std::shared_ptr<SimCall> placeCall(const std::string& host, int port);
  bool knownHost(const std::string& host) const;

  Clock& clock_;
  bool down_ = false;
  Nanos lookup_delay_ = 10'000'000;
  std::string login_name_ = "zarnok";
  std::map<std::string, Service> services_;
  std::vector<std::string> dialed_;
};

}  // namespace zarnok
