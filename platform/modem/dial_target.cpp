#include "platform/modem/dial_target.h"

#include <arpa/inet.h>

#include <cctype>
#include <charconv>

#include "platform/modem/phonebook.h"

namespace zarnok {

namespace {

constexpr std::string_view kRawPrefix = "raw:";
constexpr std::string_view kSshUrlPrefix = "ssh://";
constexpr std::string_view kSshPrefix = "ssh:";
constexpr int kSshPort = 22;
constexpr std::size_t kMaxUser = 64;
constexpr std::size_t kMaxHostName = 253;
constexpr std::size_t kMaxLabel = 63;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

bool ParsePort(std::string_view text, int* port) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

bool IsAddress(int family, std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  const std::string s(text);
  unsigned char buf[16];
  return inet_pton(family, s.c_str(), buf) == 1;
}

bool HasLetter(std::string_view s) {
  for (char c : s) {
    if (std::isalpha(static_cast<unsigned char>(c))) return true;
  }
  return false;
}

// Labels of letters, digits, '-' and '_', not starting or ending with '-', the last one with a
// letter in it (as every top-level domain has), so a telephone number such as 555-1234 is no
// name, and no name is read as an address by the resolver.
bool IsHostName(std::string_view name) {
  if (name.empty() || name.size() > kMaxHostName) return false;
  if (name.back() == '.') name.remove_suffix(1);  // a fully qualified name
  std::string_view last;
  while (!name.empty()) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
    }
    last = label;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
    if (name.empty()) return false;  // ".." or a trailing dot after the one removed
  }
  return HasLetter(last);
}

bool IsHost(std::string_view host) {
  return IsAddress(AF_INET, host) || IsAddress(AF_INET6, host) || IsHostName(host);
}

// A log-in name as systems give them: letters, digits, '.', '_', '-' and '+', not starting with
// '-' (it would read as an option wherever it ends up on a command line).
bool IsUserName(std::string_view user) {
  if (user.empty() || user.size() > kMaxUser || user.front() == '-') return false;
  for (char c : user) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-' && c != '+') return false;
  }
  return true;
}

// "HOST", "HOST:PORT", "HOST PORT", "[IPV6]", "[IPV6]:PORT" or a bare IPv6 address; the port
// stays as it is when none is given.
bool ParseHostAndPort(std::string_view text, DialTarget* t) {
  if (text.empty()) return false;
  std::string_view host = text;
  if (text.front() == '[') {  // [IPV6]:PORT or [IPV6]
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return false;
    host = text.substr(1, close - 1);
    const std::string_view rest = text.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !ParsePort(rest.substr(1), &t->port))) return false;
    if (!IsAddress(AF_INET6, host)) return false;
  } else if (const std::size_t space = text.find_first_of(" \t"); space != std::string_view::npos) {
    host = text.substr(0, space);  // HOST PORT, as telnet takes them
    if (!ParsePort(Trim(text.substr(space)), &t->port)) return false;
  } else if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    if (text.find(':', colon + 1) == std::string_view::npos) {  // HOST:PORT
      host = text.substr(0, colon);
      if (!ParsePort(text.substr(colon + 1), &t->port)) return false;
    } else if (!IsAddress(AF_INET6, text)) {  // more colons: an IPv6 address alone
      return false;
    }
  }
  if (!IsHost(host)) return false;
  t->host = std::string(host);
  return true;
}

}  // namespace

bool ParseDialTarget(std::string_view text, DialTarget* out) {
  DialTarget t;
  text = Trim(text);
  if (StartsWithNoCase(text, kRawPrefix)) {
    t.raw = true;
    text = Trim(text.substr(kRawPrefix.size()));
  } else if (StartsWithNoCase(text, kSshUrlPrefix) || StartsWithNoCase(text, kSshPrefix)) {
    t.ssh = true;
    t.port = kSshPort;
    text = Trim(text.substr(StartsWithNoCase(text, kSshUrlPrefix) ? kSshUrlPrefix.size() : kSshPrefix.size()));
    if (const std::size_t at = text.find('@'); at != std::string_view::npos) {
      if (!IsUserName(text.substr(0, at))) return false;
      t.user = std::string(text.substr(0, at));
      text = text.substr(at + 1);
    }
  }
  if (!ParseHostAndPort(text, &t)) return false;
  *out = std::move(t);
  return true;
}

bool ResolveDialString(std::string_view dial, const Phonebook& phonebook, DialTarget* out) {
  dial = Trim(dial);
  if (const PhonebookEntry* entry = phonebook.find(dial)) {
    *out = entry->target;
    return true;
  }
  return ParseDialTarget(dial, out);
}

}  // namespace zarnok
