// The built-in modem calling a simulated SSH server that says anything: its host key, the texts
// of its questions and the reason it fails come from the input, and so does what the program
// types and when. Nothing crashes or hangs, only the port's own error (52 while closed) is
// raised, the modem shows no control character but the line ends and the backspaces of its own
// echo, and the known hosts only ever grow by whole lines for the dialed host.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/modem/known_hosts.h"
#include "platform/modem/modem.h"
#include "platform/sim/sim_network.h"

namespace {

using namespace zarnok;

class FuzzClock final : public Clock {
 public:
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return 0; }
  void advance(Nanos d) { now_ += d; }

 protected:
  std::tm civilTime(std::int64_t) const override { return {}; }

 private:
  Nanos now_ = 0;
};

void Check(bool ok) {
  if (!ok) std::abort();
}

// What the modem may show: text, its line ends and the backspaces of its echo.
void CheckShown(std::string_view shown) {
  for (char c : shown) {
    const unsigned char u = static_cast<unsigned char>(c);
    Check(u >= 0x20 || c == '\r' || c == '\n' || c == '\b');
    Check(u != 0x7F);
  }
}

// Pieces of the input in turn: a length byte, then that many bytes.
class Pieces {
 public:
  explicit Pieces(std::string_view input) : rest_(input) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::string piece() {
    const std::size_t n = std::min<std::size_t>(byte(), rest_.size());
    std::string p(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return p;
  }

 private:
  std::string_view rest_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Pieces in(std::string_view(reinterpret_cast<const char*>(data), size));
  FuzzClock clock;
  SimNetwork net(clock);
  SimRemote& board = net.listenSsh("bbs.example.org");
  SimSshServer& server = board.ssh();
  const std::uint8_t how = in.byte();
  server.host_key = (how & 1) != 0 ? std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + in.piece() : in.piece();
  if ((how & 2) != 0) server.kex_failure = in.piece();
  server.silent = (how & 4) != 0;
  server.refuse_shell = (how & 8) != 0;
  server.tries = 1 + (how >> 6);
  for (int i = 0, n = (how >> 4) & 3; i < n; ++i) server.prompts.push_back({in.piece(), (in.byte() & 1) != 0, in.piece()});

  std::string known_hosts = (how & 0x80) != 0 ? in.piece() : std::string();
  const std::string before = known_hosts;
  ModemConfig config;
  config.known_hosts.path = "known_hosts";
  config.known_hosts.read = [&](std::string* text, std::string*) {
    *text = known_hosts;
    return true;
  };
  config.known_hosts.append = [&](const std::string& line, std::string*) {
    known_hosts += line;
    return true;
  };
  Modem modem(clock, net, config);
  SerialParams params;
  params.speed = 2400;
  modem.open(params);
  try {
    modem.transmit("ATDT ssh://bbs.example.org\r");
  } catch (const PlatformError&) {
    std::abort();
  }

  std::uint8_t buf[4096];
  std::string shown;
  while (!in.empty()) {
    const std::uint8_t op = in.byte();
    const std::string payload = in.piece();
    try {
      switch (op % 4) {
        case 0:  // typing while the call is made (commands echo whatever they get)
          if (modem.state() == Modem::State::Dialing) modem.transmit(payload);
          break;
        case 1: clock.advance(static_cast<Nanos>(payload.size()) * 20'000'000); break;
        case 2: board.send(payload); break;
        default:
          if (modem.state() == Modem::State::Dialing) modem.transmit(op & 4 ? "y" : "\r");
          break;
      }
    } catch (const PlatformError& e) {
      Check(e.number() == err::kBadFileNumber && !modem.isOpen());
    }
    WaitList list(clock.now(), Wake::Byte);
    modem.prepareWait(list, true);
    if (list.deadline() != kForever && list.deadline() > clock.now()) clock.advance(list.deadline() - clock.now());
    modem.serviceWait(list);
    for (std::size_t n; (n = modem.receive(buf, sizeof buf)) > 0;) {
      if (shown.size() < (1 << 20)) shown.append(reinterpret_cast<const char*>(buf), n);
    }
  }
  // What the shell sent after CONNECT is the remote's business.
  if (const std::size_t connect = shown.find("CONNECT 2400\r\n"); connect != std::string::npos) shown.resize(connect);
  CheckShown(shown);
  // Whole lines for the dialed host, each with the key it offered.
  Check(known_hosts.compare(0, before.size(), before) == 0);
  const std::string added = known_hosts.substr(before.size());
  if (!added.empty()) {
    Check(added == KnownHostsLine("bbs.example.org", 22, server.host_key) && !KeyTypeName(server.host_key).empty());
  }
  return 0;
}
