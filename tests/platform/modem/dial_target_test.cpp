// Dial strings and the phonebook: what an address is, which numbers match, and the lines a
// phonebook file may hold.
#include "platform/modem/dial_target.h"

#include <gtest/gtest.h>

#include "platform/modem/phonebook.h"

namespace zarnok {
namespace {

DialTarget Telnet(std::string host, int port) {
  DialTarget t;
  t.host = std::move(host);
  t.port = port;
  return t;
}
DialTarget Raw(std::string host, int port) {
  DialTarget t = Telnet(std::move(host), port);
  t.raw = true;
  return t;
}
DialTarget Ssh(std::string user, std::string host, int port) {
  DialTarget t = Telnet(std::move(host), port);
  t.ssh = true;
  t.user = std::move(user);
  return t;
}

TEST(DialTargetTest, AddressesWithAndWithoutPorts) {
  struct Case {
    const char* text;
    bool ok;
    DialTarget target;
  };
  const Case cases[] = {
      {"bbs.example.org:2323", true, Telnet("bbs.example.org", 2323)},
      {"bbs.example.org", true, Telnet("bbs.example.org", 23)},
      {"  bbs.example.org  ", true, Telnet("bbs.example.org", 23)},
      {"BBS.Example.ORG.", true, Telnet("BBS.Example.ORG.", 23)},
      {"bbs.example.org 2323", true, Telnet("bbs.example.org", 2323)},
      {"localhost", true, Telnet("localhost", 23)},
      {"127.0.0.1:8023", true, Telnet("127.0.0.1", 8023)},
      {"10.0.0.1", true, Telnet("10.0.0.1", 23)},
      {"[::1]:2323", true, Telnet("::1", 2323)},
      {"[::1]", true, Telnet("::1", 23)},
      {"::1", true, Telnet("::1", 23)},
      {"fe80::1:2", true, Telnet("fe80::1:2", 23)},
      {"raw:bbs.example.org:7", true, Raw("bbs.example.org", 7)},
      {"RAW: 127.0.0.1:9", true, Raw("127.0.0.1", 9)},
      {"host-1.example_2.org", true, Telnet("host-1.example_2.org", 23)},
      // SSH systems: port 22 unless given, the user if given.
      {"ssh://bbs.example.org", true, Ssh("", "bbs.example.org", 22)},
      {"ssh://sysop@bbs.example.org:2222", true, Ssh("sysop", "bbs.example.org", 2222)},
      {"ssh:new@bbs.example.org", true, Ssh("new", "bbs.example.org", 22)},
      {"SSH:bbs.example.org:2200", true, Ssh("", "bbs.example.org", 2200)},
      {"ssh://j.doe_2+x@127.0.0.1", true, Ssh("j.doe_2+x", "127.0.0.1", 22)},
      {"ssh://root@[::1]:2222", true, Ssh("root", "::1", 2222)},
      {"ssh://::1", true, Ssh("", "::1", 22)},
      {"ssh: guest@bbs.example.org", true, Ssh("guest", "bbs.example.org", 22)},
      // Numbers and things that are no address.
      {"5551234", false, {}},
      {"555-1234", false, {}},
      {"1.2.3", false, {}},
      {"1.2.3.4.5", false, {}},
      {"example.123", false, {}},
      {"- --- --- ----", false, {}},
      {"", false, {}},
      {"raw:", false, {}},
      {"host:", false, {}},
      {"host:0", false, {}},
      {"host:65536", false, {}},
      {"host:23x", false, {}},
      {"-host.org", false, {}},
      {"host..org", false, {}},
      {"ho st.org", false, {}},
      {"host/path", false, {}},
      {"[::1", false, {}},
      {"[::1]x", false, {}},
      {"[bbs.example.org]:23", false, {}},
      {"a:b:c", false, {}},
      {"ssh://", false, {}},
      {"ssh:", false, {}},
      {"ssh://@bbs.example.org", false, {}},
      {"ssh://a@b@bbs.example.org", false, {}},
      {"ssh://-oProxyCommand=x@bbs.example.org", false, {}},
      {"ssh://us er@bbs.example.org", false, {}},
      {"ssh://user@", false, {}},
      {"ssh://bbs.example.org/path", false, {}},
      {"ssh://user:secret@bbs.example.org", false, {}},
      {"raw:ssh://bbs.example.org", false, {}},
      {"ssh://raw:bbs.example.org", false, {}},
  };
  for (const Case& c : cases) {
    DialTarget t;
    EXPECT_EQ(ParseDialTarget(c.text, &t), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(t, c.target) << c.text;
    }
  }
  DialTarget t;
  EXPECT_FALSE(ParseDialTarget(std::string(64, 'a') + ".org", &t));  // a label of 64
  EXPECT_TRUE(ParseDialTarget(std::string(63, 'a') + ".org", &t));
  EXPECT_FALSE(ParseDialTarget(std::string(300, 'a'), &t));
  EXPECT_TRUE(ParseDialTarget("ssh://" + std::string(64, 'u') + "@bbs.example.org", &t));  // a user of 64
  EXPECT_FALSE(ParseDialTarget("ssh://" + std::string(65, 'u') + "@bbs.example.org", &t));
}

TEST(PhonebookTest, ReadsEntriesCommentsAndNumbersWithPunctuation) {
  const Phonebook book = Phonebook::Read(
      "# the boards we call\n"
      "555-1234   bbs.example.org\n"
      "(555) 987-6543 raw:127.0.0.1:7   # a plain service\n"
      "\t1 800 555 0000\tfar.example.net:2323\r\n"
      "\n"
      "   # indented comment\n"
      "onlyonefield\n"
      "555-0000 not/a/host\n"
      "--- bbs.example.org\n"
      "555-2222 ssh://sysop@bbs.example.org:2222\n"
      "555 3333   ssh:board.example.net   # SSH on port 22\n"
      "555-4444 ssh://bad user@board.example.net\n");
  ASSERT_EQ(book.entries().size(), 5u);
  EXPECT_EQ(book.skippedLines(), 4);
  struct Case {
    const char* dialed;
    DialTarget target;
  };
  const Case cases[] = {
      {"5551234", Telnet("bbs.example.org", 23)},
      {"555 1234", Telnet("bbs.example.org", 23)},
      {"T555-1234", Telnet("bbs.example.org", 23)},
      {"W5,5,5;1@2!3/4", Telnet("bbs.example.org", 23)},
      {"5559876543", Raw("127.0.0.1", 7)},
      {"(555) 987.6543", Raw("127.0.0.1", 7)},
      {"18005550000", Telnet("far.example.net", 2323)},
      {"555-2222", Ssh("sysop", "bbs.example.org", 2222)},
      {"5553333", Ssh("", "board.example.net", 22)},
  };
  for (const Case& c : cases) {
    const PhonebookEntry* e = book.find(c.dialed);
    ASSERT_NE(e, nullptr) << c.dialed;
    EXPECT_EQ(e->target, c.target) << c.dialed;
  }
  for (const char* dialed : {"", "555123", "55512345", "5550000", "- --- --- ----"}) {
    EXPECT_EQ(book.find(dialed), nullptr) << dialed;
  }
}

TEST(PhonebookTest, OverlongLinesAndTextAreNotRead) {
  std::string text = "111 a.example.org\n" + std::string(Phonebook::kMaxLine + 1, 'x') + "\n222 b.example.org\n";
  const Phonebook book = Phonebook::Read(text);
  EXPECT_EQ(book.entries().size(), 2u);
  EXPECT_EQ(book.skippedLines(), 1);
  std::string big(Phonebook::kMaxBytes, '\n');
  big += "333 c.example.org\n";
  EXPECT_EQ(Phonebook::Read(big).entries().size(), 0u);
}

TEST(ResolveDialStringTest, ThePhonebookFirstThenAnAddress) {
  const Phonebook book = Phonebook::Read("5551234 bbs.example.org:2323\n127.0.0.1 elsewhere.example.org\n");
  struct Case {
    const char* dial;
    bool ok;
    DialTarget target;
  };
  const Case cases[] = {
      {" 555-1234", true, Telnet("bbs.example.org", 2323)},
      {"127.0.0.1", true, Telnet("elsewhere.example.org", 23)},  // a number of the phonebook wins
      {"127.0.0.2", true, Telnet("127.0.0.2", 23)},
      {"other.example.org:99", true, Telnet("other.example.org", 99)},
      {"5550000", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    DialTarget t;
    EXPECT_EQ(ResolveDialString(c.dial, book, &t), c.ok) << c.dial;
    if (c.ok) {
      EXPECT_EQ(t, c.target) << c.dial;
    }
  }
}

}  // namespace
}  // namespace zarnok
