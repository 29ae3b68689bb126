// OpenSSH's known_hosts files as the built-in modem reads them: which keys are on file for a host,
// whether the key a server offers is one of them, and the line that adds it. A line is
// "[@MARKER] PATTERNS KEYTYPE BASE64 [COMMENT]": PATTERNS is a comma-separated list of names with
// '*' and '?' wildcards and '!' for names that must not match, or one hashed name
// ("|1|SALT|HMAC-SHA1"); a host on a port other than 22 is named "[host]:port". "@revoked" keys
// are never trusted; "@cert-authority" lines are not used (no certificates here). Lines that are
// damaged, or whose key is not what their type says, are passed over.
//
// Host keys are in the SSH wire format (RFC 4253: the type name, then the key's fields, each with
// its length in front).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

enum class HostKeyVerdict {
  Known,      // on file for this host
  Unknown,    // nothing on file for this host
  Changed,    // another key of the same kind is on file for this host
  OtherKind,  // only keys of other kinds are on file for this host
  Revoked,    // the key is marked @revoked
};

struct HostKeyCheck {
  HostKeyVerdict verdict = HostKeyVerdict::Unknown;
  // For Changed and OtherKind: the keys on file for the host, those of the same kind first (up to
  // eight of each).
  std::vector<std::string> known_keys;
};

// Checks `key` (wire format) for `host` on `port` against the text of a known_hosts file.
HostKeyCheck CheckHostKey(std::string_view known_hosts, std::string_view host, int port, std::string_view key);

// The name a host goes by in known_hosts: the host in lower case, "[host]:port" off port 22.
std::string KnownHostName(std::string_view host, int port);
// The line that adds `key` for the host, with its line end.
std::string KnownHostsLine(std::string_view host, int port, std::string_view key);

// The type name a key starts with ("ssh-ed25519"); "" when the key is damaged.
std::string KeyTypeName(std::string_view key);
// The kind of key as people name it: "ED25519", "ECDSA", "RSA", or the type name.
std::string KeyKindName(std::string_view key);
// "SHA256:" and the unpadded base64 of the key's SHA-256, as OpenSSH shows it.
std::string KeyFingerprint(std::string_view key);

// Base64 (RFC 4648, with or without the padding). False for anything else.
bool DecodeBase64(std::string_view text, std::string* out);
std::string EncodeBase64(std::string_view bytes, bool pad = true);

}  // namespace zarnok
