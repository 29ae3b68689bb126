// Any text read as a known_hosts file, for a host and a key picked by the input: the check never
// fails on damaged lines, a key added with the line the modem writes is known afterwards (unless
// the text revokes it), a warning names a bounded number of keys, and base64 and the key's type
// name come back as they went in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/modem/known_hosts.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  if (size < 2) return 0;
  static const char* const kHosts[] = {"bbs.example.org", "BBS.example.ORG", "127.0.0.1", "::1", "a"};
  const std::string_view host = kHosts[data[0] % 5];
  const int port = (data[0] & 0x80) != 0 ? 22 : 2222;
  const std::size_t key_size = std::min<std::size_t>(data[1], size - 2);
  // The key: the input's own bytes, or those behind a well-formed type name.
  std::string key(reinterpret_cast<const char*>(data + 2), key_size);
  if ((data[1] & 1) != 0) key = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + key;
  const std::string_view text(reinterpret_cast<const char*>(data + 2 + key_size), size - 2 - key_size);

  const HostKeyCheck check = CheckHostKey(text, host, port, key);
  Check(check.known_keys.size() <= 16);
  const bool on_file = check.verdict == HostKeyVerdict::Changed || check.verdict == HostKeyVerdict::OtherKind;
  Check(on_file == !check.known_keys.empty());
  for (const std::string& k : check.known_keys) Check(k != key);

  const std::string type = KeyTypeName(key);
  Check(type.size() <= 64);
  const std::string line = KnownHostsLine(host, port, key);
  Check(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
  if (!type.empty()) {
    const HostKeyVerdict after = CheckHostKey(std::string(text) + "\n" + line, host, port, key).verdict;
    Check(after == HostKeyVerdict::Known || after == HostKeyVerdict::Revoked);
  }
  Check(KeyFingerprint(key).size() == 50);

  std::string decoded;
  Check(DecodeBase64(EncodeBase64(key), &decoded) && decoded == key);
  Check(DecodeBase64(EncodeBase64(key, false), &decoded) && decoded == key);
  if (DecodeBase64(text, &decoded)) Check(decoded.size() <= text.size());
  return 0;
}
