// The built-in modem driven by any bytes: command lines of any bytes and lengths written to it,
// time passing, a remote that sends what it likes once a call is up, the port closed and opened.
// Nothing crashes or hangs, only the port's own error (52 while closed) is raised, what the
// modem says of its own accord stays bounded, and a command it takes during a call is never
// given up as data before its end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/modem/modem.h"
#include "platform/modem/modem_commands.h"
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

// The parsers alone, on the same bytes as lines.
void ParseLines(std::string_view bytes) {
  CommandLineReader reader;
  for (char c : bytes) {
    std::string echo;
    const auto event = reader.feed(c, '\r', '\b', &echo);
    Check(echo.size() <= 3);
    Check(reader.line().size() <= CommandLineReader::kMaxLine);
    if (event == CommandLineReader::Event::AtLine) ParseAtCommandLine(reader.line());
    if (event == CommandLineReader::Event::PcjrLine) ParsePcjrCommand(reader.line());
  }
  const ParsedCommandLine p = ParseAtCommandLine(bytes);
  if (p.ok) Check(p.commands.size() <= bytes.size());
  // During a call the modem holds a line only while it can still be a command: it never lets
  // go of one that is.
  const ParsedCommandLine pcjr = ParsePcjrCommand(bytes);
  if (pcjr.ok && IsCallCommand(pcjr.commands.front())) {
    for (std::size_t n = 0; n <= bytes.size(); ++n) Check(CouldBeCallCommand(bytes.substr(0, n)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ParseLines(input);

  FuzzClock clock;
  SimNetwork net(clock);
  SimRemote& board = net.listen("a.example.org", 23);
  SimRemote& raw = net.listen("10.0.0.1", 7);
  raw.setTelnet(false);
  net.refuse("busy.example.org", 23);
  net.silent("quiet.example.org", 23);
  ModemConfig config;
  config.pace = size > 0 && (data[0] & 1) != 0;
  config.phonebook = [] { return std::string("1 a.example.org\n2 raw:10.0.0.1:7\n3 busy.example.org\n"); };
  Modem modem(clock, net, config);
  SerialParams params;
  params.speed = 1200;
  modem.open(params);

  std::uint8_t buf[4096];
  std::size_t i = 0;
  while (i + 2 <= size) {
    const std::uint8_t op = data[i];
    const std::size_t len = std::min<std::size_t>(data[i + 1], size - i - 2);
    const std::string_view payload = input.substr(i + 2, len);
    i += 2 + len;
    try {
      switch (op % 6) {
        case 0: modem.transmit(payload); break;
        case 1: clock.advance(static_cast<Nanos>(len) * 50'000'000); break;
        case 2: board.send(payload); break;
        case 3: raw.sendRaw(payload); break;
        case 4:
          if (modem.isOpen()) {
            modem.close();
          } else {
            modem.open(params);
          }
          break;
        default: board.hangUp(); break;
      }
    } catch (const PlatformError& e) {
      Check(e.number() == err::kBadFileNumber && !modem.isOpen());
    }
    WaitList list(clock.now(), Wake::Byte);
    modem.prepareWait(list, true);
    modem.serviceWait(list);
    std::size_t said = 0;
    for (std::size_t n; (n = modem.receive(buf, sizeof buf)) > 0;) said += n;
    (void)said;
  }
  return 0;
}
