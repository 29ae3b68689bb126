// Dial strings and the phonebook: what an address is, which numbers match, and the lines a
// phonebook file may hold.
#include "platform/modem/dial_target.h"

#include <gtest/gtest.h>

#include "platform/modem/phonebook.h"

namespace zarnok {
namespace {

TEST(DialTargetTest, AddressesWithAndWithoutPorts) {
  struct Case {
    const char* text;
    bool ok;
    DialTarget target;
  };
  const Case cases[] = {
      {"bbs.example.org:2323", true, {"bbs.example.org", 2323, false}},
      {"bbs.example.org", true, {"bbs.example.org", 23, false}},
      {"  bbs.example.org  ", true, {"bbs.example.org", 23, false}},
      {"BBS.Example.ORG.", true, {"BBS.Example.ORG.", 23, false}},
      {"bbs.example.org 2323", true, {"bbs.example.org", 2323, false}},
      {"localhost", true, {"localhost", 23, false}},
      {"127.0.0.1:8023", true, {"127.0.0.1", 8023, false}},
      {"10.0.0.1", true, {"10.0.0.1", 23, false}},
      {"[::1]:2323", true, {"::1", 2323, false}},
      {"[::1]", true, {"::1", 23, false}},
      {"::1", true, {"::1", 23, false}},
      {"fe80::1:2", true, {"fe80::1:2", 23, false}},
      {"raw:bbs.example.org:7", true, {"bbs.example.org", 7, true}},
      {"RAW: 127.0.0.1:9", true, {"127.0.0.1", 9, true}},
      {"host-1.example_2.org", true, {"host-1.example_2.org", 23, false}},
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
      "--- bbs.example.org\n");
  ASSERT_EQ(book.entries().size(), 3u);
  EXPECT_EQ(book.skippedLines(), 3);
  struct Case {
    const char* dialed;
    const char* host;
    int port;
    bool raw;
  };
  const Case cases[] = {
      {"5551234", "bbs.example.org", 23, false},
      {"555 1234", "bbs.example.org", 23, false},
      {"T555-1234", "bbs.example.org", 23, false},
      {"W5,5,5;1@2!3/4", "bbs.example.org", 23, false},
      {"5559876543", "127.0.0.1", 7, true},
      {"(555) 987.6543", "127.0.0.1", 7, true},
      {"18005550000", "far.example.net", 2323, false},
  };
  for (const Case& c : cases) {
    const PhonebookEntry* e = book.find(c.dialed);
    ASSERT_NE(e, nullptr) << c.dialed;
    EXPECT_EQ(e->target, (DialTarget{c.host, c.port, c.raw})) << c.dialed;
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
      {" 555-1234", true, {"bbs.example.org", 2323, false}},
      {"127.0.0.1", true, {"elsewhere.example.org", 23, false}},  // a number of the phonebook wins
      {"127.0.0.2", true, {"127.0.0.2", 23, false}},
      {"other.example.org:99", true, {"other.example.org", 99, false}},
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
