// known_hosts files as OpenSSH writes them: which key a host has on file, hashed names, ports,
// wildcards and negations, revoked keys, damaged lines; fingerprints as ssh-keygen shows them.
#include "platform/modem/known_hosts.h"

#include <gtest/gtest.h>

#include "ssh_keys.h"

namespace zarnok::testing {
namespace {

TEST(KnownHostsTest, FingerprintsAndKindsAreOpenSshs) {
  for (const TestKey* k : {&kEd25519A, &kEd25519B, &kEd25519C, &kEcdsa}) {
    EXPECT_EQ(KeyFingerprint(k->blob()), k->fingerprint) << k->base64;
    EXPECT_EQ(KeyTypeName(k->blob()), k->type);
  }
  EXPECT_EQ(KeyKindName(kEd25519A.blob()), "ED25519");
  EXPECT_EQ(KeyKindName(kEcdsa.blob()), "ECDSA");
  EXPECT_EQ(KeyTypeName(std::string("\0\0\0\x40ssh", 7)), "");  // a length past the end
  EXPECT_EQ(KeyTypeName(""), "");
}

TEST(KnownHostsTest, Base64BothWays) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;
  };
  const Case cases[] = {
      {"", true, ""},         {"Zg==", true, "f"},   {"Zg", true, "f"},         {"Zm8=", true, "fo"},
      {"Zm9v", true, "foo"},  {"Zm9vYg", true, "foob"}, {"Zh==", false, ""},    {"Z", false, ""},
      {"Zm9v=", false, ""},   {"Zm 9v", false, ""},  {"Zm9v====", false, ""},   {"Zm9-", false, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(DecodeBase64(c.text, &out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.bytes) << c.text;
    }
  }
  EXPECT_EQ(EncodeBase64(kEcdsa.blob()), kEcdsa.base64);
  EXPECT_EQ(EncodeBase64("fo", false), "Zm8");
}

TEST(KnownHostsTest, TheVerdictForAHost) {
  const std::string a = kEd25519A.entry(), b = kEd25519B.entry(), ec = kEcdsa.entry();
  struct Case {
    const char* name;
    std::string file;
    const char* host;
    int port;
    const TestKey& offered;
    HostKeyVerdict verdict;
  };
  using V = HostKeyVerdict;
  const Case cases[] = {
      {"on file", "bbs.example.org " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Known},
      {"names in any case", "BBS.Example.ORG " + a + "\n", "bbs.EXAMPLE.org", 22, kEd25519A, V::Known},
      {"one of a list", "other.org,bbs.example.org,1.2.3.4 " + a + " comment here\n", "bbs.example.org", 22,
       kEd25519A, V::Known},
      {"nothing on file", "", "bbs.example.org", 22, kEd25519A, V::Unknown},
      {"another host", "other.example.org " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Unknown},
      {"changed", "bbs.example.org " + b + "\n", "bbs.example.org", 22, kEd25519A, V::Changed},
      {"one of two keys", "bbs.example.org " + b + "\nbbs.example.org " + a + "\n", "bbs.example.org", 22,
       kEd25519A, V::Known},
      {"another kind", "bbs.example.org " + ec + "\n", "bbs.example.org", 22, kEd25519A, V::OtherKind},
      {"hashed", kHashedBbs + " " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Known},
      {"hashed, changed", kHashedBbs + " " + b + "\n", "bbs.example.org", 22, kEd25519A, V::Changed},
      {"hashed, other host", kHashedBbs + " " + a + "\n", "bbs.example.net", 22, kEd25519A, V::Unknown},
      {"hashed with a port", kHashedBbs2222 + " " + ec + "\n", "bbs.example.org", 2222, kEcdsa, V::Known},
      {"a port", "[bbs.example.org]:2222 " + a + "\n", "bbs.example.org", 2222, kEd25519A, V::Known},
      {"not that port", "[bbs.example.org]:2222 " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Unknown},
      {"port 22 has no brackets", "bbs.example.org " + a + "\n", "bbs.example.org", 2222, kEd25519A, V::Unknown},
      {"IPv6 and a port", "[::1]:2222 " + a + "\n", "::1", 2222, kEd25519A, V::Known},
      {"wildcard", "*.example.org " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Known},
      {"question mark", "bb?.example.org " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Known},
      {"wildcard, no match", "*.example.net " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Unknown},
      {"negated", "*.example.org,!bbs.example.org " + a + "\n", "bbs.example.org", 22, kEd25519A, V::Unknown},
      {"revoked", "@revoked bbs.example.org " + a + "\nbbs.example.org " + a + "\n", "bbs.example.org", 22,
       kEd25519A, V::Revoked},
      {"another key revoked", "@revoked * " + b + "\nbbs.example.org " + a + "\n", "bbs.example.org", 22,
       kEd25519A, V::Known},
      {"certificate authority passed over", "@cert-authority bbs.example.org " + b + "\n", "bbs.example.org", 22,
       kEd25519A, V::Unknown},
      {"comments, blanks, tabs, CR LF", "# bbs.example.org " + b + "\n\n  \t\nbbs.example.org\t" + a + "\r\n",
       "bbs.example.org", 22, kEd25519A, V::Known},
      {"damaged lines passed over",
       "bbs.example.org ssh-ed25519 !!!!\nbbs.example.org ssh-rsa " + std::string(kEd25519B.base64) +
           "\nbbs.example.org\nbbs.example.org " + a,
       "bbs.example.org", 22, kEd25519A, V::Known},
      {"a long line before", std::string(100000, 'x') + "\nbbs.example.org " + b + "\n", "bbs.example.org", 22,
       kEd25519A, V::Changed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckHostKey(c.file, c.host, c.port, c.offered.blob()).verdict, c.verdict) << c.name;
  }
}

TEST(KnownHostsTest, AChangeNamesTheKeysOnFileSameKindFirst) {
  const std::string file =
      "bbs.example.org " + kEcdsa.entry() + "\nbbs.example.org " + kEd25519B.entry() + "\n*.org " + kEd25519C.entry() + "\n";
  const HostKeyCheck check = CheckHostKey(file, "bbs.example.org", 22, kEd25519A.blob());
  EXPECT_EQ(check.verdict, HostKeyVerdict::Changed);
  ASSERT_EQ(check.known_keys.size(), 3u);
  EXPECT_EQ(check.known_keys[0], kEd25519B.blob());
  EXPECT_EQ(check.known_keys[1], kEd25519C.blob());
  EXPECT_EQ(check.known_keys[2], kEcdsa.blob());
}

TEST(KnownHostsTest, TheLineThatAddsAKeyIsReadBackAsKnown) {
  struct Case {
    const char* host;
    int port;
    const char* line;
  };
  const Case cases[] = {
      {"BBS.example.org", 22, "bbs.example.org "},
      {"bbs.example.org", 2222, "[bbs.example.org]:2222 "},
      {"::1", 2222, "[::1]:2222 "},
      {"127.0.0.1", 22, "127.0.0.1 "},
  };
  for (const Case& c : cases) {
    const std::string line = KnownHostsLine(c.host, c.port, kEd25519A.blob());
    EXPECT_EQ(line, std::string(c.line) + kEd25519A.entry() + "\n");
    EXPECT_EQ(CheckHostKey(line, c.host, c.port, kEd25519A.blob()).verdict, HostKeyVerdict::Known) << c.host;
  }
}

}  // namespace
}  // namespace zarnok::testing
