// Which host line stands behind a COM port, from its description on the command line:
// "/dev/ttyS0" (any path), "pty", "pty:LINK", "exec:COMMAND", "tcp:HOST:PORT", "loopback", "none".

#include <charconv>
#include <stdexcept>

#include "platform/host_options.h"
#include "platform/host_platform.h"
#include "platform/serial_host_lines.h"

namespace zarnok {

namespace {

enum class LineKind { None, Loopback, Tty, Pty, Exec, Tcp };

struct LineSpec {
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
bool ParseTcp(const std::string& spec, LineSpec* out, std::string* why) {
  const std::string rest = spec.substr(4);
  std::string host, port;
  if (StartsWith(rest, "[")) {
    const auto close = rest.find(']');
    if (close == std::string::npos || rest.compare(close + 1, 1, ":") != 0)
      return Fail(why, spec + ": write an IPv6 address as tcp:[ADDRESS]:PORT");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const auto colon = rest.rfind(':');
    if (colon == std::string::npos) return Fail(why, spec + ": missing port (tcp:HOST:PORT)");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return Fail(why, spec + ": missing host (tcp:HOST:PORT)");
  if (!ValidPort(port)) return Fail(why, spec + ": the port must be a number from 1 to 65535");
  *out = {LineKind::Tcp, host, port};
  return true;
}

bool ParseLineSpec(const std::string& spec, LineSpec* out, std::string* why) {
  if (spec.empty()) return Fail(why, "no serial line given");
  if (spec == "none") {
    *out = {LineKind::None, {}, {}};
  } else if (spec == "loopback") {
    *out = {LineKind::Loopback, {}, {}};
  } else if (spec == "pty") {
    *out = {LineKind::Pty, {}, {}};
  } else if (StartsWith(spec, "/")) {
    if (spec.size() == 1 || spec.back() == '/') return Fail(why, spec + ": not a device path");
    *out = {LineKind::Tty, spec, {}};
  } else if (StartsWith(spec, "pty:")) {
    if (spec.size() == 4) return Fail(why, "pty: needs the path of the link after the colon");
    *out = {LineKind::Pty, spec.substr(4), {}};
  } else if (StartsWith(spec, "exec:")) {
    const std::string command = spec.substr(5);
    if (command.find_first_not_of(" \t") == std::string::npos) return Fail(why, "exec: needs a command");
    *out = {LineKind::Exec, command, {}};
  } else if (StartsWith(spec, "tcp:")) {
    return ParseTcp(spec, out, why);
  } else {
    return Fail(why, "unknown serial line \"" + spec +
                         "\" (use a device path, pty, pty:LINK, exec:COMMAND, tcp:HOST:PORT, loopback or none)");
  }
  return true;
}

}  // namespace

bool ValidSerialSpec(const std::string& spec, std::string* why) {
  LineSpec parsed;
  return ParseLineSpec(spec, &parsed, why);
}

std::unique_ptr<SerialDevice> MakeHostSerialDevice(const std::string& spec) {
  LineSpec s;
  std::string why;
  if (!ParseLineSpec(spec, &s, &why)) throw std::invalid_argument(why);
  switch (s.kind) {
    case LineKind::None: return MakeNoSerialDevice();
    case LineKind::Loopback: return MakeLoopbackLine();
    case LineKind::Tty: return MakeTtyLine(s.first);
    case LineKind::Pty: return MakePtyLine(s.first);
    case LineKind::Exec: return MakeExecLine(s.first);
    case LineKind::Tcp: return MakeTcpLine(s.first, s.second);
  }
  return MakeNoSerialDevice();
}

}  // namespace zarnok
