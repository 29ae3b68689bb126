#include "platform/modem/modem.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/events.h"
#include "platform/modem/phonebook.h"
#include "platform/modem/ssh_link.h"
#include "platform/modem/telnet_session.h"

namespace zarnok {

namespace {

constexpr const char* kIdentification = "ZARNOK built-in modem 1.1C: Hayes and PCjr commands, dials telnet and SSH";

// Moves up to `max` bytes from the front of `from` to `dst`.
std::size_t TakeFront(std::string& from, std::uint8_t* dst, std::size_t max) {
  const std::size_t n = std::min(max, from.size());
  std::memcpy(dst, from.data(), n);
  from.erase(0, n);
  return n;
}

// A failed connection as the modem reports it.
ModemResult ResultOf(LinkFailure failure) {
  switch (failure) {
    case LinkFailure::Refused: return ModemResult::Busy;
    case LinkFailure::NoNetwork: return ModemResult::NoDialtone;
    case LinkFailure::TimedOut: return ModemResult::NoAnswer;
    default: return ModemResult::NoCarrier;
  }
}

}  // namespace

Modem::Modem(Clock& clock, ModemNetwork& network, ModemConfig config)
    : clock_(clock), network_(network), config_(std::move(config)) {}

Modem::~Modem() = default;

std::string_view Modem::terminalType() const { return TelnetSession::kTerminalType; }

// --- the port ----------------------------------------------------------------------------------

void Modem::open(const SerialParams& params) {
  endCall();
  open_ = true;
  speed_ = params.speed;
  output_.clear();
  reader_.reset();
  pacer_.start(clock_.now(), speed_);
}

void Modem::close() {
  endCall();  // DTR drops: the call ends
  open_ = false;
  output_.clear();
  reader_.reset();
}

std::size_t Modem::receive(std::uint8_t* dst, std::size_t max) {
  if (!open_) return 0;
  const Nanos now = clock_.now();
  advance(now);
  const std::size_t limit = config_.pace ? std::min(max, pacer_.allowance(now)) : max;
  std::size_t n = TakeFront(output_, dst, limit);
  if (state_ == State::Online) {
    n += incoming_.take(dst + n, limit - n);
    if (n < limit && readNetwork(kReadAhead) > 0) n += incoming_.take(dst + n, limit - n);
    if (link_->state() == ModemLink::State::Closed && incoming_.empty() && n < limit) {
      endCall();  // the remote hung up, and everything it sent has been taken
      result(ModemResult::NoCarrier);
      n += TakeFront(output_, dst + n, limit - n);
    }
  }
  if (config_.pace) pacer_.took(n, now);
  return n;
}

void Modem::transmit(std::string_view bytes) {
  if (!open_) RaiseError(err::kBadFileNumber, "serial line not open");
  const Nanos now = clock_.now();
  advance(now);
  switch (state_) {
    case State::Online: {
      escape_.noteWrite(bytes, now, settings_.s[ModemSettings::kEscapeChar], guardTime());
      std::string released;
      std::vector<ModemCommand> commands;
      const std::string_view data =
          call_commands_.write(bytes, now, guardTime(), settings_.terminator(), &released, &commands);
      for (const ModemCommand& cmd : commands) runCommand(cmd);  // no echo and no result
      queueData(released);
      sendData(data);
      return;
    }
    case State::Dialing:
      if (ssh_call_ != nullptr && ssh_call_->asking()) {  // the user answers the SSH call
        std::string screen;
        ssh_call_->typed(bytes, &screen);
        say(screen);
        advance(now);
        return;
      }
      // Anything typed while the modem dials stops the dialing (and is not kept); the program's
      // flow control is not typing.
      if (bytes.find_first_not_of(std::string_view("\x11\x13", 2)) == std::string_view::npos) return;
      endCall();
      result(ModemResult::NoCarrier);
      return;
    case State::Command:
    case State::OnlineCommand:
      for (char c : bytes) commandByte(c);
      advance(clock_.now());
      return;
  }
}

bool Modem::carriesEveryByte() const {
  return telnet_ == nullptr || (telnet_->localBinary() && telnet_->remoteBinary());
}

void Modem::askForEveryByte() {
  if (state_ != State::Online || telnet_ == nullptr || carriesEveryByte()) return;
  telnet_->askBinary(&net_out_);
  flushNetwork();
}

void Modem::setBreak(bool on) {
  if (!on || state_ != State::Online) return;
  if (ssh_link_ != nullptr) {
    ssh_link_->sendBreak();
    return;
  }
  if (telnet_ == nullptr) return;
  telnet_->sendBreak(&net_out_);
  flushNetwork();
}

void Modem::prepareWait(WaitList& list, bool want_input) {
  if (!open_) return;
  want_input_ = want_input;
  const Nanos now = list.now();
  const bool paced_out = config_.pace && pacer_.allowance(now) == 0;
  if (want_input && !output_.empty()) list.wakeBy(paced_out ? pacer_.nextAt() : now);
  switch (state_) {
    case State::Command: return;
    case State::Dialing:
      link_->prepareWait(list, false, false);
      // An outcome already known is taken at once.
      list.wakeBy(link_->state() == ModemLink::State::Connecting ? dial_deadline_ : now);
      return;
    case State::OnlineCommand: link_->prepareWait(list, false, pendingNetwork() > 0); return;
    case State::Online: {
      if (escape_.pending()) list.wakeBy(escape_.deadline(guardTime()));
      if (call_commands_.holding()) list.wakeBy(call_commands_.deadline(guardTime()));
      const bool room_to_reply = pendingNetwork() < kSendLimit;
      bool read = want_input && room_to_reply;
      if (read && paced_out) {
        list.wakeBy(pacer_.nextAt());
        read = false;
      }
      // What was read ahead goes to the port now; the network is read again once it has.
      if (read && !incoming_.empty()) list.wakeBy(now);
      read = read && incoming_.empty();
      if (transmit_waiting_ && incoming_.size() < kStashLimit && room_to_reply) read = true;
      link_->prepareWait(list, read, pendingNetwork() > 0);
      return;
    }
  }
}

void Modem::serviceWait(const WaitList& list) {
  if (!open_) return;
  if (link_ != nullptr) link_->serviceWait(list);
  flushNetwork();
  advance(clock_.now());
  if (transmit_waiting_ && !want_input_) stashFromNetwork();
}

bool Modem::hasEvent() {
  return transmit_waiting_ && (pendingNetwork() <= kSendHigh || !linkAlive());
}

// --- command state -----------------------------------------------------------------------------

void Modem::commandByte(char c) {
  std::string echo;
  const CommandLineReader::Event event = reader_.feed(c, settings_.terminator(), settings_.backspace(), &echo);
  if (settings_.echo) say(echo);
  switch (event) {
    case CommandLineReader::Event::None: return;
    case CommandLineReader::Event::AtLine:
      if (reader_.tooLong()) {
        result(ModemResult::Error);
        return;
      }
      last_line_ = reader_.line();
      runAtLine(last_line_);
      return;
    case CommandLineReader::Event::Repeat: runAtLine(last_line_); return;
    case CommandLineReader::Event::PcjrLine:
      if (reader_.tooLong()) {
        result(ModemResult::Error);
        return;
      }
      runPcjrLine(reader_.line());
      return;
  }
}

void Modem::runAtLine(const std::string& line) {
  const ParsedCommandLine parsed = ParseAtCommandLine(line);
  if (!parsed.ok) {
    result(ModemResult::Error);
    return;
  }
  for (const ModemCommand& cmd : parsed.commands) {
    if (!runCommand(cmd)) return;
  }
  result(ModemResult::Ok);
}

void Modem::runPcjrLine(const std::string& line) {
  const ParsedCommandLine parsed = ParsePcjrCommand(line);
  if (!parsed.ok) {
    result(ModemResult::Error);
    return;
  }
  if (runCommand(parsed.commands.front())) result(ModemResult::Ok);
}

bool Modem::runCommand(const ModemCommand& cmd) {
  using Kind = ModemCommand::Kind;
  ModemSettings& s = settings_;
  switch (cmd.kind) {
    case Kind::Dial:
      if (state_ == State::OnlineCommand) {
        result(ModemResult::Error);  // one call at a time
      } else {
        dial(cmd.text);
      }
      return false;
    case Kind::Online:
      if (state_ == State::OnlineCommand) {
        goOnline(clock_.now());
      } else {
        result(ModemResult::NoCarrier);
      }
      return false;
    case Kind::Reset:
      hangUp();
      s.reset();
      result(ModemResult::Ok);
      return false;
    case Kind::Hangup:
      if (cmd.value == 0) hangUp();
      return true;
    case Kind::FactorySettings: s.reset(); return true;
    case Kind::Echo: s.echo = cmd.value != 0; return true;
    case Kind::Verbose: s.verbose = cmd.value != 0; return true;
    case Kind::Quiet: s.quiet = cmd.value != 0; return true;
    case Kind::ResultSet: s.result_set = cmd.value; return true;
    case Kind::SpeakerVolume: s.speaker_volume = cmd.value; return true;
    case Kind::SpeakerMode: s.speaker_mode = cmd.value; return true;
    case Kind::CarrierMode: s.carrier_mode = cmd.value; return true;
    case Kind::DtrMode: s.dtr_mode = cmd.value; return true;
    case Kind::Identify: say(InfoText(kIdentification, s)); return true;
    case Kind::SelectRegister: s.selected_register = cmd.value; return true;
    case Kind::SetRegister:
      if (cmd.value >= 0) s.selected_register = cmd.value;
      s.s[static_cast<std::size_t>(s.selected_register)] = cmd.setting;
      return true;
    case Kind::QueryRegister: {
      if (cmd.value >= 0) s.selected_register = cmd.value;
      char digits[8];
      std::snprintf(digits, sizeof digits, "%03d", s.s[static_cast<std::size_t>(s.selected_register)]);
      say(InfoText(digits, s));
      return true;
    }
    case Kind::PcjrFormat:
    case Kind::PcjrTone: return true;  // the data format and the dialing method change nothing here
  }
  return true;
}

void Modem::dial(const std::string& dial_string) {
  const Phonebook book = Phonebook::Read(config_.phonebook ? config_.phonebook() : std::string());
  DialTarget target;
  if (!ResolveDialString(dial_string, book, &target)) {
    result(ModemResult::NoCarrier);  // a number nobody has
    return;
  }
  target_ = std::move(target);
  if (target_.ssh) {
    std::unique_ptr<SshLink> ssh = network_.connectSsh(target_);
    ssh_link_ = ssh.get();
    ssh_call_ = std::make_unique<SshCall>(*ssh, target_, config_.known_hosts);
    link_ = std::move(ssh);
  } else {
    link_ = network_.connect(target_.host, target_.port);
  }
  state_ = State::Dialing;
  dial_deadline_ = clock_.now() + static_cast<Nanos>(settings_.s[ModemSettings::kConnectWait]) * kNanosPerSecond;
}

void Modem::hangUp() { endCall(); }

void Modem::result(ModemResult r) { say(ResultText(r, speed_, settings_)); }

void Modem::say(std::string_view text) {
  const std::size_t room = kOutputLimit - std::min(kOutputLimit, output_.size());
  output_.append(text.substr(0, room));
}

// --- calls -------------------------------------------------------------------------------------

void Modem::advance(Nanos now) {
  if (state_ == State::Dialing && ssh_call_ != nullptr) {
    advanceSsh(now);
  } else if (state_ == State::Dialing) {
    switch (link_->state()) {
      case ModemLink::State::Open: connected(now); break;
      case ModemLink::State::Failed:
      case ModemLink::State::Closed: {
        const LinkFailure failure = link_->failure();
        endCall();
        result(ResultOf(failure));
        break;
      }
      case ModemLink::State::Connecting:
        if (now >= dial_deadline_) {
          endCall();
          result(ModemResult::NoAnswer);
        }
        break;
    }
  }
  if (state_ == State::Online && call_commands_.holding()) {
    std::string released;
    call_commands_.expire(now, guardTime(), &released);
    queueData(released);
  }
  if (state_ == State::Online && escape_.due(now, guardTime())) {
    state_ = State::OnlineCommand;  // the call stays up; ATO goes back, ATH ends it
    reader_.reset();
    result(ModemResult::Ok);
  }
}

// S7 counts while the call waits for the network and the server, not while the user answers: an
// answer starts it again.
void Modem::advanceSsh(Nanos now) {
  std::string screen;
  const SshCall::Progress progress = ssh_call_->advance(&screen);
  say(screen);
  if (const std::string note = ssh_call_->takeNote(); !note.empty() && config_.log) config_.log("built-in modem: " + note);
  switch (progress) {
    case SshCall::Progress::Working:
      if (dial_deadline_ == kForever) {
        dial_deadline_ = now + static_cast<Nanos>(settings_.s[ModemSettings::kConnectWait]) * kNanosPerSecond;
      }
      if (now < dial_deadline_) return;
      ssh_call_->giveUp(ssh_call_->noAnswerReason());
      endSshCall(ModemResult::NoAnswer);
      return;
    case SshCall::Progress::Asking: dial_deadline_ = kForever; return;
    case SshCall::Progress::Connected: connected(now); return;
    case SshCall::Progress::Failed: endSshCall(ResultOf(link_->failure())); return;
  }
}

// The reason goes to the log and, as a line before the result, to the screen.
void Modem::endSshCall(ModemResult r) {
  const std::string reason = ssh_call_->reason();
  if (config_.log) {
    const std::string who = target_.user.empty() ? "" : target_.user + "@";
    config_.log("built-in modem: ssh call to " + who + target_.host + ":" + std::to_string(target_.port) + ": " + reason);
  }
  if (!settings_.quiet) say(ssh_call_->reasonLine());
  endCall();
  result(r);
}

void Modem::connected(Nanos now) {
  if (!target_.raw && !target_.ssh) {
    telnet_ = std::make_unique<TelnetSession>();
    telnet_->start(&net_out_);
    flushNetwork();
  }
  goOnline(now);
}

void Modem::goOnline(Nanos now) {
  state_ = State::Online;
  escape_.restart(now);
  call_commands_.restart(now);
  result(ModemResult::Connect);
}

void Modem::endCall() {
  ssh_call_.reset();
  ssh_link_ = nullptr;
  link_.reset();
  telnet_.reset();
  call_commands_.restart(clock_.now());  // what it held goes nowhere now
  incoming_.clear();
  net_out_.clear();
  net_head_ = 0;
  state_ = State::Command;
}

// --- data state --------------------------------------------------------------------------------

Nanos Modem::guardTime() const {
  return static_cast<Nanos>(settings_.s[ModemSettings::kGuardTime]) * kNanosPerSecond / 50;
}

bool Modem::linkAlive() const { return link_ != nullptr && link_->state() == ModemLink::State::Open; }

void Modem::sendData(std::string_view bytes) {
  queueData(bytes);
  if (pendingNetwork() > kSendHigh) waitForRoom();
}

void Modem::queueData(std::string_view bytes) {
  if (bytes.empty()) return;
  if (telnet_ != nullptr) {
    telnet_->send(bytes, &net_out_);
  } else {
    net_out_.append(bytes);
  }
  flushNetwork();
}

void Modem::waitForRoom() {
  if (waits_ == nullptr) return;  // no wait to take part in: the bytes stay queued
  struct Waiting {
    bool& flag;
    explicit Waiting(bool& f) : flag(f) { flag = true; }
    ~Waiting() { flag = false; }
  } waiting(transmit_waiting_);
  Nanos deadline = clock_.now() + kStallTimeout;
  while (pendingNetwork() > kSendHigh && linkAlive()) {
    const std::size_t before = pendingNetwork();
    waits_->waitUntil(deadline, Wake::DeviceEvent);
    if (pendingNetwork() < before) {
      deadline = clock_.now() + kStallTimeout;
    } else if (clock_.now() >= deadline) {
      RaiseError(err::kDeviceTimeout, "built-in modem: the remote has taken nothing for 10 seconds");
    }
  }
}

std::size_t Modem::readNetwork(std::size_t limit) {
  if (pendingNetwork() >= kSendLimit) return 0;  // the remote reads nothing: no more replies
  const std::size_t n = incoming_.fill(limit, [&](std::uint8_t* at, std::size_t room) {
    char* bytes = reinterpret_cast<char*>(at);
    const std::size_t got = link_->read(bytes, room);
    return telnet_ != nullptr ? telnet_->decode(bytes, got, &net_out_) : got;  // never more than came in
  });
  if (pendingNetwork() > 0) flushNetwork();
  return n;
}

void Modem::stashFromNetwork() {
  if (state_ != State::Online) return;
  while (incoming_.size() < kStashLimit) {
    if (readNetwork(kStashLimit) == 0) return;
  }
}

void Modem::flushNetwork() {
  while (pendingNetwork() > 0 && link_ != nullptr) {
    const std::size_t n = link_->write(net_out_.data() + net_head_, pendingNetwork());
    if (n == 0) break;
    net_head_ += n;
  }
  if (net_head_ == net_out_.size()) {
    net_out_.clear();
    net_head_ = 0;
  } else if (net_head_ > kSendHigh) {
    net_out_.erase(0, net_head_);
    net_head_ = 0;
  }
}

}  // namespace zarnok
