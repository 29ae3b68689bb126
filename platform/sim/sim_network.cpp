#include "platform/sim/sim_network.h"

#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>

#include <algorithm>
#include <cctype>
#include <cstring>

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

void SimNetwork::refuse(const std::string& host, int port) { services_[Key(host, port)].kind = Kind::Refuse; }

void SimNetwork::silent(const std::string& host, int port) { services_[Key(host, port)].kind = Kind::Silent; }

bool SimNetwork::knownHost(const std::string& host) const {
  const std::string prefix = Lower(host) + ":";
  const auto it = services_.lower_bound(prefix);
  return it != services_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

std::unique_ptr<ModemLink> SimNetwork::connect(const std::string& host, int port) {
  dialed_.push_back(host + ":" + std::to_string(port));
  const Nanos now = clock_.now();
  using Outcome = SimCall::Outcome;
  if (down_) return std::make_unique<SimLinkImpl>(std::make_shared<SimCall>(clock_, Outcome::NoNetwork, now));
  const auto it = services_.find(Key(host, port));
  if (it == services_.end()) {
    const Outcome o = knownHost(host) ? Outcome::Refuse : Outcome::UnknownHost;
    return std::make_unique<SimLinkImpl>(std::make_shared<SimCall>(clock_, o, now + lookup_delay_));
  }
  switch (it->second.kind) {
    case Kind::Listen: return std::make_unique<SimLinkImpl>(it->second.remote->placeCall());
    case Kind::Refuse: return std::make_unique<SimLinkImpl>(std::make_shared<SimCall>(clock_, Outcome::Refuse, now));
    case Kind::Silent: break;
  }
  return std::make_unique<SimLinkImpl>(std::make_shared<SimCall>(clock_, Outcome::Silent, now));
}

}  // namespace zarnok
