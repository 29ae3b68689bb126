#include "platform/sim/sim_network.h"

#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/modem/dial_target.h"

namespace zarnok {

namespace {

// The server's side of the options: BINARY and SGA both ways, and it wants to know the terminal
// type and the window size.
constexpr telnet_telopt_t kServerOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// One call: how it is answered, what the remote has sent that the modem has not read, and the
// remote's telnet state.
struct SimCall {
  enum class Outcome { Answer, Refuse, UnknownHost, NoNetwork, Silent };

  SimCall(Clock& c, Outcome o, Nanos at) : clock(c), outcome(o), decided_at(at) {}
  ~SimCall() {
    if (telnet != nullptr) telnet_free(telnet);
  }

  bool answered(Nanos now) const { return outcome == Outcome::Answer && now >= decided_at; }
  bool hungUp(Nanos now) const { return answered(now) && now >= hangup_at; }
  void schedule(std::string_view bytes, Nanos at) {
    if (bytes.empty()) return;
    incoming[std::max(at, decided_at)].append(bytes);
  }
  // What the remote's slow reader still holds at `now`.
  double levelAt(Nanos now) {
    if (remote == nullptr || remote->readRate() <= 0) return 0;
    const double drained = static_cast<double>(now - level_at) * remote->readRate() / kNanosPerSecond;
    level_ = std::max(0.0, level_ - drained);
    level_at = now;
    return level_;
  }

  Clock& clock;
  Outcome outcome;
  Nanos decided_at;
  SimRemote* remote = nullptr;
  std::map<Nanos, std::string> incoming;
  std::size_t front_taken = 0;
  Nanos hangup_at = kForever;
  bool modem_closed = false;
  double level_ = 0;
  Nanos level_at = 0;
  telnet_t* telnet = nullptr;
  Nanos send_at = 0;  // when what the telnet layer sends now arrives
};

// The modem's end of a simulated call.
class SimLinkImpl final : public ModemLink {
 public:
  explicit SimLinkImpl(std::shared_ptr<SimCall> call) : call_(std::move(call)) {}
  ~SimLinkImpl() override { call_->modem_closed = true; }

  State state() const override {
    const Nanos now = call_->clock.now();
    if (call_->outcome == SimCall::Outcome::Silent || now < call_->decided_at) return State::Connecting;
    if (call_->outcome != SimCall::Outcome::Answer) return State::Failed;
    return call_->hungUp(now) ? State::Closed : State::Open;
  }
  LinkFailure failure() const override {
    if (state() != State::Failed) return LinkFailure::None;
    switch (call_->outcome) {
      case SimCall::Outcome::Refuse: return LinkFailure::Refused;
      case SimCall::Outcome::UnknownHost: return LinkFailure::UnknownHost;
      case SimCall::Outcome::NoNetwork: return LinkFailure::NoNetwork;
      default: return LinkFailure::Other;
    }
  }
  std::string reason() const override { return "simulated"; }

  std::size_t read(char* dst, std::size_t max) override {
    const Nanos now = call_->clock.now();
    if (!call_->answered(now)) return 0;
    const Nanos until = std::min(now, call_->hangup_at);
    std::size_t n = 0;
    auto& in = call_->incoming;
    while (n < max && !in.empty() && in.begin()->first <= until) {
      const std::string& segment = in.begin()->second;
      const std::size_t take = std::min(max - n, segment.size() - call_->front_taken);
      std::memcpy(dst + n, segment.data() + call_->front_taken, take);
      n += take;
      call_->front_taken += take;
      if (call_->front_taken == segment.size()) {
        in.erase(in.begin());
        call_->front_taken = 0;
      }
    }
    return n;
  }

  std::size_t write(const char* src, std::size_t n) override {
    const Nanos now = call_->clock.now();
    if (!call_->answered(now)) return 0;
    if (call_->hungUp(now) || call_->remote == nullptr) return n;
    std::size_t take = n;
    SimRemote& remote = *call_->remote;
    if (remote.readWindow() > 0) {
      const double room = static_cast<double>(remote.readWindow()) - call_->levelAt(now);
      take = std::min(n, static_cast<std::size_t>(std::max(0.0, room)));
      call_->level_ += static_cast<double>(take);
    }
    remote.took(std::string_view(src, take));
    return take;
  }

  void prepareWait(WaitList& list, bool want_read, bool want_write) override {
    const Nanos now = list.now();
    if (state() == State::Connecting) {
      if (call_->outcome != SimCall::Outcome::Silent) list.wakeBy(call_->decided_at);
      return;
    }
    if (state() != State::Open) return;
    if (want_read) {
      if (!call_->incoming.empty()) list.wakeBy(std::max(now, call_->incoming.begin()->first));
      list.wakeBy(call_->hangup_at);
    }
    if (want_write && call_->remote != nullptr && call_->remote->readRate() > 0) {
      list.wakeAfter(static_cast<Nanos>(kNanosPerSecond / call_->remote->readRate()) + 1);
    }
  }
  void serviceWait(const WaitList&) override {}

 private:
  std::shared_ptr<SimCall> call_;
};

// The modem's end of a simulated SSH call: the connection underneath, then the server's steps as
// the modem sees them, each taking the server's step time.
class SimSshLink final : public SshLink {
 public:
  SimSshLink(std::shared_ptr<SimCall> call, std::string user) : tcp_(call), call_(std::move(call)), user_(std::move(user)) {}

  State state() const override {
    update();
    switch (phase_) {
      case Phase::Tcp: return State::Connecting;
      case Phase::Failed: return State::Failed;
      case Phase::Shell: return tcp_.state();
      default: return State::Connecting;
    }
  }
  LinkFailure failure() const override {
    if (state() != State::Failed) return LinkFailure::None;
    return tcp_failed_ ? tcp_.failure() : LinkFailure::Other;
  }
  std::string reason() const override {
    update();
    return reason_;
  }
  Step step() const override {
    update();
    switch (phase_) {
      case Phase::HostKey: return Step::HostKey;
      case Phase::Question: return Step::Question;
      case Phase::Shell: return tcp_.state() == State::Open ? Step::Shell : Step::Ended;
      case Phase::Failed: return Step::Ended;
      default: return Step::Working;
    }
  }
  const std::string& hostKey() const override { return host_key_; }
  void trustHostKey() override {
    if (step() != Step::HostKey) return;
    next(Phase::Login);
  }
  const SshQuestion& question() const override { return question_; }
  void answer(SecretText& answer) override {
    if (step() != Step::Question) return;
    SimRemote* remote = call_->remote;
    const std::string given(answer.c_str(), answer.size());
    answer.wipe();
    if (remote == nullptr) return;
    remote->ssh_answers_.push_back(given);
    const SimSshServer& server = remote->ssh();
    if (given == server.prompts[prompt_].answer) {
      ++prompt_;
      wrong_ = 0;
      next(Phase::Login);
    } else if (++wrong_ >= server.tries) {
      fail("ssh: authentication failed");
    } else {
      again_ = true;
      next(Phase::Login);
    }
  }
  std::string waitingFor() const override {
    update();
    switch (phase_) {
      case Phase::Tcp: return "the connection";
      case Phase::Kex: return "the key exchange";
      case Phase::Channel: return "the shell";
      default: return "the log-in";
    }
  }
  void sendBreak() override {
    if (call_->remote != nullptr) ++call_->remote->breaks_;
  }

  std::size_t read(char* dst, std::size_t max) override { return phase_ == Phase::Shell ? tcp_.read(dst, max) : 0; }
  std::size_t write(const char* src, std::size_t n) override {
    return phase_ == Phase::Shell ? tcp_.write(src, n) : 0;
  }
  void prepareWait(WaitList& list, bool want_read, bool want_write) override {
    update();
    switch (phase_) {
      case Phase::Tcp: tcp_.prepareWait(list, false, false); return;
      case Phase::Shell: tcp_.prepareWait(list, want_read, want_write); return;
      case Phase::HostKey:
      case Phase::Question: list.wakeBy(call_->hangup_at); return;  // the user is next, unless the server hangs up
      case Phase::Failed: return;
      default:
        if (!silent()) list.wakeBy(due_);
        list.wakeBy(call_->hangup_at);
        return;
    }
  }
  void serviceWait(const WaitList&) override {}

 private:
  enum class Phase { Tcp, Kex, HostKey, Login, Question, Channel, Failing, Shell, Failed };

  const SimSshServer* server() const { return call_->remote != nullptr ? &call_->remote->ssh() : nullptr; }
  bool silent() const { return server() != nullptr && server()->silent && phase_ == Phase::Kex; }
  Nanos stepTime() const { return server() != nullptr ? server()->step : 0; }

  void next(Phase phase) const {
    phase_ = phase;
    due_ = call_->clock.now() + stepTime();
  }
  void fail(std::string reason) const {
    reason_ = std::move(reason);
    next(Phase::Failing);
  }

  // Moves through the steps that are due by now.
  void update() const {
    const Nanos now = call_->clock.now();
    for (;;) {
      if (phase_ == Phase::Tcp) {
        const State tcp = tcp_.state();
        if (tcp == State::Connecting) return;
        if (tcp == State::Failed) {
          tcp_failed_ = true;
          reason_ = "ssh: the connection failed";
          phase_ = Phase::Failed;
          return;
        }
        if (call_->remote != nullptr) call_->remote->ssh_user_ = user_;
        phase_ = Phase::Kex;
        due_ = call_->decided_at + stepTime();
        continue;
      }
      if (phase_ == Phase::Shell || phase_ == Phase::Failed) return;
      if (call_->hungUp(now) || server() == nullptr) {
        reason_ = phase_ == Phase::Kex ? "ssh: key exchange failed: the server closed the connection"
                                       : "ssh: the server closed the connection";
        phase_ = Phase::Failed;
        return;
      }
      if (phase_ == Phase::HostKey || phase_ == Phase::Question || now < due_ || silent()) return;
      const SimSshServer& ssh = *server();
      switch (phase_) {
        case Phase::Kex:
          if (!call_->remote->speaksSsh()) {
            fail("ssh: key exchange failed: no SSH server answered");
          } else if (!ssh.kex_failure.empty()) {
            fail(ssh.kex_failure);
          } else {
            host_key_ = ssh.host_key;
            phase_ = Phase::HostKey;
          }
          continue;
        case Phase::Login:
          if (prompt_ < ssh.prompts.size()) {
            question_.text = (again_ ? "Permission denied, please try again.\n" : "") + ssh.prompts[prompt_].text;
            question_.echo = ssh.prompts[prompt_].echo;
            again_ = false;
            phase_ = Phase::Question;
          } else {
            next(Phase::Channel);
          }
          continue;
        case Phase::Channel:
          if (ssh.refuse_shell) {
            fail("ssh: the server refused a shell");
            continue;
          }
          call_->remote->terminal_type_ = kTerminalType;
          call_->remote->window_size_ = std::to_string(kColumns) + "x" + std::to_string(kRows);
          phase_ = Phase::Shell;
          return;
        case Phase::Failing: phase_ = Phase::Failed; return;
        default: return;
      }
    }
  }

  mutable SimLinkImpl tcp_;
  std::shared_ptr<SimCall> call_;
  std::string user_;
  // The steps move on as the virtual clock does, whenever the link is looked at.
  mutable Phase phase_ = Phase::Tcp;
  mutable Nanos due_ = 0;
  mutable bool tcp_failed_ = false;
  mutable std::string reason_;
  mutable std::string host_key_;
  mutable SshQuestion question_;
  mutable std::size_t prompt_ = 0;
  mutable int wrong_ = 0;
  mutable bool again_ = false;
};

// --- SimRemote ---------------------------------------------------------------------------------

SimRemote::~SimRemote() {
  if (call_ != nullptr) call_->remote = nullptr;
}

void SimRemote::setReadRate(std::size_t window, double bytes_per_second) {
  window_ = window;
  read_rate_ = bytes_per_second;
}

bool SimRemote::connected() const {
  return call_ != nullptr && call_->answered(clock_.now()) && !call_->hungUp(clock_.now()) && !call_->modem_closed;
}

bool SimRemote::modemHungUp() const { return call_ != nullptr && call_->modem_closed; }

std::size_t SimRemote::unread() const {
  if (call_ == nullptr) return 0;
  std::size_t n = 0;
  for (const auto& [at, segment] : call_->incoming) n += segment.size();
  return n - call_->front_taken;
}

std::shared_ptr<SimCall> SimRemote::placeCall() {
  if (call_ != nullptr) call_->remote = nullptr;
  call_ = std::make_shared<SimCall>(clock_, SimCall::Outcome::Answer, clock_.now() + answer_delay_);
  call_->remote = this;
  ++calls_;
  terminal_type_.clear();
  window_size_.clear();
  if (ssh_enabled_ && ssh_.hang_up_after != kForever) call_->hangup_at = call_->decided_at + ssh_.hang_up_after;
  if (telnet_) {
    call_->telnet = telnet_init(
        kServerOptions,
        [](telnet_t*, telnet_event_t* ev, void* self) { static_cast<SimRemote*>(self)->telnetEvent(ev); }, 0, this);
    call_->send_at = call_->decided_at;
    telnet_negotiate(call_->telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
    telnet_negotiate(call_->telnet, TELNET_DO, TELNET_TELOPT_NAWS);
  }
  return call_;
}

void SimRemote::send(std::string_view data, Nanos delay) {
  if (call_ == nullptr) return;
  const Nanos at = clock_.now() + std::max<Nanos>(0, delay);
  if (call_->telnet == nullptr) {
    call_->schedule(data, at);
    return;
  }
  call_->send_at = at;
  telnet_send(call_->telnet, data.data(), data.size());
}

void SimRemote::sendRaw(std::string_view bytes, Nanos delay) {
  if (call_ != nullptr) call_->schedule(bytes, clock_.now() + std::max<Nanos>(0, delay));
}

void SimRemote::hangUp(Nanos delay) {
  if (call_ != nullptr) call_->hangup_at = std::max(clock_.now() + std::max<Nanos>(0, delay), call_->decided_at);
}

void SimRemote::took(std::string_view bytes) {
  received_raw_.append(bytes);
  if (call_ == nullptr || call_->telnet == nullptr) {
    received_.append(bytes);
    if (responder_) responder_(*this, bytes);
    return;
  }
  call_->send_at = clock_.now();
  telnet_recv(call_->telnet, bytes.data(), bytes.size());
}

void SimRemote::telnetEvent(void* event) {
  telnet_event_t& ev = *static_cast<telnet_event_t*>(event);
  switch (ev.type) {
    case TELNET_EV_SEND:
      if (call_ != nullptr) call_->schedule(std::string_view(ev.data.buffer, ev.data.size), call_->send_at);
      break;
    case TELNET_EV_DATA: {
      const std::string data(ev.data.buffer, ev.data.size);
      received_ += data;
      if (responder_) responder_(*this, data);
      break;
    }
    case TELNET_EV_WILL:
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(call_->telnet);
      break;
    case TELNET_EV_TTYPE:
      if (ev.ttype.cmd == TELNET_TTYPE_IS) terminal_type_ = ev.ttype.name;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (ev.sub.telopt == TELNET_TELOPT_NAWS && ev.sub.size == 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(ev.sub.buffer);
        window_size_ = std::to_string(b[0] * 256 + b[1]) + "x" + std::to_string(b[2] * 256 + b[3]);
      }
      break;
    case TELNET_EV_IAC:
      if (ev.iac.cmd == TELNET_BREAK) ++breaks_;
      break;
    default: break;
  }
}

// --- SimNetwork --------------------------------------------------------------------------------

std::string SimNetwork::Key(const std::string& host, int port) { return Lower(host) + ":" + std::to_string(port); }

SimRemote& SimNetwork::listen(const std::string& host, int port) {
  Service& s = services_[Key(host, port)];
  s.kind = Kind::Listen;
  if (s.remote == nullptr) s.remote = std::make_unique<SimRemote>(clock_);
  return *s.remote;
}

SimRemote& SimNetwork::listenSsh(const std::string& host, int port) {
  SimRemote& remote = listen(host, port);
  remote.setTelnet(false);
  remote.ssh_enabled_ = true;
  return remote;
}

void SimNetwork::refuse(const std::string& host, int port) { services_[Key(host, port)].kind = Kind::Refuse; }

void SimNetwork::silent(const std::string& host, int port) { services_[Key(host, port)].kind = Kind::Silent; }

bool SimNetwork::knownHost(const std::string& host) const {
  const std::string prefix = Lower(host) + ":";
  const auto it = services_.lower_bound(prefix);
  return it != services_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::shared_ptr<SimCall> SimNetwork::placeCall(const std::string& host, int port) {
  dialed_.push_back(host + ":" + std::to_string(port));
  const Nanos now = clock_.now();
  using Outcome = SimCall::Outcome;
  if (down_) return std::make_shared<SimCall>(clock_, Outcome::NoNetwork, now);
  const auto it = services_.find(Key(host, port));
  if (it == services_.end()) {
    const Outcome o = knownHost(host) ? Outcome::Refuse : Outcome::UnknownHost;
    return std::make_shared<SimCall>(clock_, o, now + lookup_delay_);
  }
  switch (it->second.kind) {
    case Kind::Listen: return it->second.remote->placeCall();
    case Kind::Refuse: return std::make_shared<SimCall>(clock_, Outcome::Refuse, now);
    case Kind::Silent: break;
  }
  return std::make_shared<SimCall>(clock_, Outcome::Silent, now);
}

std::unique_ptr<ModemLink> SimNetwork::connect(const std::string& host, int port) {
  return std::make_unique<SimLinkImpl>(placeCall(host, port));
}

std::unique_ptr<SshLink> SimNetwork::connectSsh(const DialTarget& target) {
  return std::make_unique<SimSshLink>(placeCall(target.host, target.port), target.user.empty() ? login_name_ : target.user);
}

}  // namespace zarnok
