// Which host line stands behind a COM port, from its description on the command line:
// "modem", "/dev/ttyS0" (any path), "pty", "pty:LINK", "exec:COMMAND", "tcp:HOST:PORT", "loopback",
// "none".

#include <charconv>
#include <stdexcept>

#include "platform/host/host_options.h"
#include "platform/host/host_platform.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

enum class LineKind { None, Modem, Loopback, Tty, Pty, Exec, Tcp };

struct LineChoice {
  LineKind kind = LineKind::None;
  std::string first;   // path, link, command or host
  std::string second;  // port
};

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool Fail(std::string* why, std::string reason) {
  if (why != nullptr) *why = std::move(reason);
  return false;
}

bool ValidPort(const std::string& port) {
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
  return ec == std::errc() && end == port.data() + port.size() && value >= 1 && value <= 65535;
}

// "HOST:PORT", "[IPV6]:PORT" or "IPV6:PORT" (split at the last colon).
bool ParseTcp(const std::string& name, LineChoice* out, std::string* why) {
  const std::string rest = name.substr(4);
  std::string host, port;
  if (StartsWith(rest, "[")) {
    const auto close = rest.find(']');
    if (close == std::string::npos || rest.compare(close + 1, 1, ":") != 0)
      return Fail(why, name + ": write an IPv6 address as tcp:[ADDRESS]:PORT");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) return Fail(why, name + ": missing port (tcp:HOST:PORT)");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return Fail(why, name + ": missing host (tcp:HOST:PORT)");
  if (!ValidPort(port)) return Fail(why, name + ": the port must be a number from 1 to 65535");
  *out = {LineKind::Tcp, host, port};
  return true;
}

bool ParseLineName(const std::string& name, LineChoice* out, std::string* why) {
  if (name.empty()) return Fail(why, "no serial line given");
  if (name == "none") {
    *out = {LineKind::None, {}, {}};
  } else if (name == "modem") {
    *out = {LineKind::Modem, {}, {}};
  } else if (name == "loopback") {
    *out = {LineKind::Loopback, {}, {}};
  } else if (name == "pty") {
    *out = {LineKind::Pty, {}, {}};
  } else if (StartsWith(name, "/")) {
    if (name.size() == 1 || name.back() == '/') return Fail(why, name + ": not a device path");
    *out = {LineKind::Tty, name, {}};
  } else if (StartsWith(name, "pty:")) {
    if (name.size() == 4) return Fail(why, "pty: needs the path of the link after the colon");
    *out = {LineKind::Pty, name.substr(4), {}};
  } else if (StartsWith(name, "exec:")) {
    const std::string command = name.substr(5);
    if (command.find_first_not_of(" \t") == std::string::npos) return Fail(why, "exec: needs a command");
    *out = {LineKind::Exec, command, {}};
  } else if (StartsWith(name, "tcp:")) {
    return ParseTcp(name, out, why);
  } else {
    return Fail(why, "unknown serial line \"" + name +
                         "\" (use modem, a device path, pty, pty:LINK, exec:COMMAND, tcp:HOST:PORT, loopback or none)");
  }
  return true;
}

}  // namespace

bool ValidSerialSpec(const std::string& name, std::string* why) {
  LineChoice parsed;
  return ParseLineName(name, &parsed, why);
}

std::unique_ptr<SerialDevice> MakeHostSerialDevice(const std::string& name, const HostModemOptions& modem) {
  LineChoice s;
  std::string why;
  if (!ParseLineName(name, &s, &why)) throw std::invalid_argument(why);
  switch (s.kind) {
    case LineKind::None: return MakeNoSerialDevice();
    case LineKind::Modem: return MakeHostModem(modem);
    case LineKind::Loopback: return MakeLoopbackLine();
    case LineKind::Tty: return MakeTtyLine(s.first);
    case LineKind::Pty: return MakePtyLine(s.first);
    case LineKind::Exec: return MakeExecLine(s.first);
    case LineKind::Tcp: return MakeTcpLine(s.first, s.second);
  }
  return MakeNoSerialDevice();
}

}  // namespace zarnok
