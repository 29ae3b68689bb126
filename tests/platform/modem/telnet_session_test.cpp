// The telnet layer of a call: the negotiations it opens with and answers, NVT line ends until
// BINARY is agreed, IAC in data both ways, and bytes split anywhere.
#include "platform/modem/telnet_session.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

constexpr char kIac = '\xFF';
std::string Iac(std::initializer_list<int> bytes) {
  std::string s(1, kIac);
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}
constexpr int kWill = 251, kWont = 252, kDo = 253, kDont = 254, kSb = 250, kSe = 240;
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kStatus = 5, kTtype = 24, kNaws = 31, kLinemode = 34;

// Feeds bytes; returns the replies (data goes to `data` when given).
std::string Replies(TelnetSession& t, const std::string& in, std::string* data = nullptr) {
  std::string replies, d;
  t.receive(in.data(), in.size(), data != nullptr ? data : &d, &replies);
  return replies;
}

TEST(TelnetSessionTest, OpensAskingForBinaryBothWaysAndSga) {
  TelnetSession t;
  std::string out;
  t.start(&out);
  EXPECT_EQ(out, Iac({kWill, kBinary}) + Iac({kDo, kBinary}) + Iac({kDo, kSga}));
}

TEST(TelnetSessionTest, AnswersTheNegotiationsOfAServer) {
  struct Case {
    const char* name;
    std::string in;
    std::string reply;
  };
  const Case cases[] = {
      {"terminal type", Iac({kDo, kTtype}) + Iac({kSb, kTtype, 1}) + Iac({kSe}),
       Iac({kWill, kTtype}) + Iac({kSb, kTtype, 0}) + "ANSI" + Iac({kSe})},
      {"window size", Iac({kDo, kNaws}), Iac({kWill, kNaws}) + Iac({kSb, kNaws, 0, 80, 0, 25}) + Iac({kSe})},
      {"remote echo accepted", Iac({kWill, kEcho}), Iac({kDo, kEcho})},
      {"no local echo", Iac({kDo, kEcho}), Iac({kWont, kEcho})},
      {"SGA", Iac({kDo, kSga}), Iac({kWill, kSga})},
      {"linemode refused", Iac({kDo, kLinemode}), Iac({kWont, kLinemode})},
      {"status refused", Iac({kWill, kStatus}), Iac({kDont, kStatus})},
      {"the answer to our own request", Iac({kWill, kSga}), ""},
  };
  for (const Case& c : cases) {
    TelnetSession t;
    std::string opening;
    t.start(&opening);
    EXPECT_EQ(Replies(t, c.in), c.reply) << c.name;
  }
}

TEST(TelnetSessionTest, LineEndsFollowTheNvtUntilBinaryIsAgreed) {
  TelnetSession t;
  std::string out;
  t.start(&out);
  out.clear();
  t.send("a\rb\r", &out);
  EXPECT_EQ(out, std::string("a\r\0b\r\0", 6));
  std::string data;
  Replies(t, std::string("x\r\0y\r", 5), &data);
  Replies(t, std::string("\0z", 2), &data);  // the NUL of a CR NUL in the next piece
  EXPECT_EQ(data, "x\ry\rz");

  Replies(t, Iac({kDo, kBinary}) + Iac({kWill, kBinary}));
  EXPECT_TRUE(t.localBinary());
  EXPECT_TRUE(t.remoteBinary());
  out.clear();
  t.send("a\r", &out);
  EXPECT_EQ(out, "a\r");
  data.clear();
  Replies(t, std::string("\r\0", 2), &data);
  EXPECT_EQ(data, std::string("\r\0", 2));
}

TEST(TelnetSessionTest, IacIsDoubledOutAndSingledInAtAnySplit) {
  TelnetSession t;
  std::string out;
  t.start(&out);
  Replies(t, Iac({kDo, kBinary}) + Iac({kWill, kBinary}));
  out.clear();
  t.send("\xFF" "a\xFF", &out);
  EXPECT_EQ(out, "\xFF\xFF" "a\xFF\xFF");

  const std::string wire = "ab\xFF\xFF" "c" + Iac({kDo, kLinemode}) + "d" + Iac({0xF1}) + "e\xFF\xFF";
  for (std::size_t split = 0; split <= wire.size(); ++split) {
    TelnetSession s;
    std::string ignored;
    s.start(&ignored);
    std::string data;
    Replies(s, Iac({kDo, kBinary}) + Iac({kWill, kBinary}));
    Replies(s, wire.substr(0, split), &data);
    Replies(s, wire.substr(split), &data);
    EXPECT_EQ(data, "ab\xFF" "cde\xFF") << "split at " << split;
  }
}

TEST(TelnetSessionTest, DataTakenAroundLibtelnetIsWhatLibtelnetGives) {
  const std::string cases[] = {
      std::string("x\r") + Iac({kWill, kBinary}) + Iac({kWont, kBinary}) + std::string("\0y", 2),
      Iac({kSb, kTtype}) + "a\xFF\xFF" "b" + Iac({kSe}) + "after",
      Iac({kSb, kStatus}) + "never closed " + Iac({kDo, kEcho}) + "data",  // IAC DO ends an open SB
      Iac({kSb, kStatus}) + std::string(20000, 's') + Iac({kSe}) + "long",  // past libtelnet's buffer
      Iac({0}) + "\xF1\xFF\xFF" + Iac({kWill}) + "\x05tail",
  };
  for (const std::string& wire : cases) {
    for (std::size_t step : {1u, 2u, 3u, 7u, 4096u}) {
      TelnetSession fast, slow(false);
      std::string ignored, fast_data, slow_data, fast_replies, slow_replies;
      fast.start(&ignored);
      slow.start(&ignored);
      for (std::size_t at = 0; at < wire.size(); at += step) {
        fast.receive(wire.data() + at, std::min(step, wire.size() - at), &fast_data, &fast_replies);
        slow.receive(wire.data() + at, std::min(step, wire.size() - at), &slow_data, &slow_replies);
      }
      EXPECT_EQ(fast_data, slow_data) << "step " << step;
      EXPECT_EQ(fast_replies, slow_replies) << "step " << step;
    }
  }
}

TEST(TelnetSessionTest, ABreakIsTheTelnetBreakCommand) {
  TelnetSession t;
  std::string out;
  t.sendBreak(&out);
  EXPECT_EQ(out, Iac({243}));
}

}  // namespace
}  // namespace zarnok
