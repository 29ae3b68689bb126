#include "platform/modem/known_hosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cctype>
#include <cstdint>

namespace zarnok {

namespace {

constexpr std::string_view kHashedPrefix = "|1|";
constexpr std::string_view kRevoked = "@revoked";
constexpr std::size_t kMaxTypeName = 64;
constexpr std::size_t kSha1Size = 20;
constexpr std::size_t kMaxKeysShown = 8;  // keys on file that a warning names, at most

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The next field of a line (fields are separated by spaces or tabs); "" at the end.
std::string_view NextField(std::string_view* line) {
  std::size_t i = 0;
  while (i < line->size() && IsSpace((*line)[i])) ++i;
  std::size_t end = i;
  while (end < line->size() && !IsSpace((*line)[end])) ++end;
  const std::string_view field = line->substr(i, end - i);
  line->remove_prefix(end);
  return field;
}

// OpenSSH's wildcards: '*' any run of characters, '?' any one. Linear: a '*' that failed is only
// ever retried one character further on.
bool Wildcard(std::string_view name, std::string_view pattern) {
  std::size_t n = 0, p = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// A hashed name: "|1|" base64(salt) "|" base64(HMAC-SHA1(salt, name)).
bool HashedNameMatches(std::string_view name, std::string_view field) {
  field.remove_prefix(kHashedPrefix.size());
  const std::size_t bar = field.find('|');
  if (bar == std::string_view::npos) return false;
  std::string salt, hash;
  if (!DecodeBase64(field.substr(0, bar), &salt) || !DecodeBase64(field.substr(bar + 1), &hash)) return false;
  if (hash.size() != kSha1Size || salt.empty()) return false;
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int mac_size = 0;
  if (HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()), reinterpret_cast<const unsigned char*>(name.data()),
           name.size(), mac, &mac_size) == nullptr ||
      mac_size != kSha1Size) {
    return false;
  }
  return std::string_view(reinterpret_cast<const char*>(mac), mac_size) == hash;
}

// Whether the hosts field of a line names `name` (already in lower case).
bool PatternsMatch(std::string_view name, std::string_view patterns) {
  if (patterns.substr(0, kHashedPrefix.size()) == kHashedPrefix) return HashedNameMatches(name, patterns);
  bool matched = false;
  while (!patterns.empty()) {
    const std::size_t comma = patterns.find(',');
    std::string_view pattern = patterns.substr(0, comma);
    patterns = comma == std::string_view::npos ? std::string_view() : patterns.substr(comma + 1);
    const bool negated = !pattern.empty() && pattern.front() == '!';
    if (negated) pattern.remove_prefix(1);
    if (pattern.empty() || !Wildcard(name, Lower(pattern))) continue;
    if (negated) return false;  // a name the line rules out
    matched = true;
  }
  return matched;
}

// Kinds of key that stand for each other: every ECDSA curve is one kind, as OpenSSH counts them.
std::string KindOf(std::string_view type) {
  if (type.substr(0, 11) == "ecdsa-sha2-") return "ecdsa";
  return std::string(type);
}

std::uint32_t ReadU32(std::string_view bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  return v;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool DecodeBase64(std::string_view text, std::string* out) {
  std::size_t padding = 0;
  while (!text.empty() && text.back() == '=' && padding < 2) {
    text.remove_suffix(1);
    ++padding;
  }
  if (text.size() % 4 == 1) return false;
  if (padding > 0 && (text.size() + padding) % 4 != 0) return false;
  out->clear();
  out->reserve(text.size() * 3 / 4);
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    const int v = Base64Value(c);
    if (v < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out->push_back(static_cast<char>(bits >> 16));
      out->push_back(static_cast<char>(bits >> 8));
      out->push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 2) {
    if ((bits & 0xF) != 0) return false;  // bits that belong to no byte
    out->push_back(static_cast<char>(bits >> 4));
  } else if (count == 3) {
    if ((bits & 0x3) != 0) return false;
    out->push_back(static_cast<char>(bits >> 10));
    out->push_back(static_cast<char>(bits >> 2));
  }
  return true;
}

std::string EncodeBase64(std::string_view bytes, bool pad) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (static_cast<unsigned char>(bytes[i]) << 16) |
                            (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kDigits[(v >> shift) & 0x3F]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t v = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (rest == 2) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out.push_back(kDigits[(v >> 18) & 0x3F]);
    out.push_back(kDigits[(v >> 12) & 0x3F]);
    if (rest == 2) out.push_back(kDigits[(v >> 6) & 0x3F]);
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

std::string KeyTypeName(std::string_view key) {
  if (key.size() < 4) return {};
  const std::uint32_t n = ReadU32(key);
  if (n == 0 || n > kMaxTypeName || n > key.size() - 4) return {};
  const std::string_view name = key.substr(4, n);
  for (char c : name) {
    if (c <= ' ' || c > '~') return {};
  }
  return std::string(name);
}

std::string KeyKindName(std::string_view key) {
  const std::string type = KeyTypeName(key);
  if (type == "ssh-ed25519") return "ED25519";
  if (type == "ssh-rsa") return "RSA";
  if (KindOf(type) == "ecdsa") return "ECDSA";
  return type.empty() ? "unreadable" : type;
}

std::string KeyFingerprint(std::string_view key) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(key.data(), key.size(), digest, &size, EVP_sha256(), nullptr) != 1) return "SHA256:?";
  return "SHA256:" + EncodeBase64(std::string_view(reinterpret_cast<const char*>(digest), size), false);
}

std::string KnownHostName(std::string_view host, int port) {
  const std::string name = Lower(host);
  if (port == 22) return name;
  return "[" + name + "]:" + std::to_string(port);
}

std::string KnownHostsLine(std::string_view host, int port, std::string_view key) {
  return KnownHostName(host, port) + " " + KeyTypeName(key) + " " + EncodeBase64(key) + "\n";
}

HostKeyCheck CheckHostKey(std::string_view known_hosts, std::string_view host, int port, std::string_view key) {
  const std::string name = KnownHostName(host, port);
  const std::string kind = KindOf(KeyTypeName(key));
  HostKeyCheck check;
  bool known = false, revoked = false;
  std::vector<std::string> same_kind, other_kind;
  std::string blob;
  while (!known_hosts.empty()) {
    const std::size_t end = known_hosts.find('\n');
    std::string_view line = known_hosts.substr(0, end);
    known_hosts = end == std::string_view::npos ? std::string_view() : known_hosts.substr(end + 1);
    std::string_view field = NextField(&line);
    if (field.empty() || field.front() == '#') continue;
    bool is_revoked = false;
    if (field.front() == '@') {
      if (field != kRevoked) continue;  // @cert-authority, or a marker nobody knows
      is_revoked = true;
      field = NextField(&line);
    }
    if (!PatternsMatch(name, field)) continue;
    const std::string_view type = NextField(&line);
    if (!DecodeBase64(NextField(&line), &blob) || KeyTypeName(blob) != type) continue;  // a damaged line
    if (is_revoked) {
      revoked = revoked || blob == key;
    } else if (blob == key) {
      known = true;
    } else if (std::vector<std::string>& keys = KindOf(type) == kind ? same_kind : other_kind;
               keys.size() < kMaxKeysShown) {
      keys.push_back(blob);
    }
  }
  if (revoked) {
    check.verdict = HostKeyVerdict::Revoked;
  } else if (known) {
    check.verdict = HostKeyVerdict::Known;
  } else if (!same_kind.empty() || !other_kind.empty()) {
    check.verdict = same_kind.empty() ? HostKeyVerdict::OtherKind : HostKeyVerdict::Changed;
    check.known_keys = std::move(same_kind);
    check.known_keys.insert(check.known_keys.end(), other_kind.begin(), other_kind.end());
  }
  return check;
}

}  // namespace zarnok
