// The telnet layer of a call: the negotiations it opens with and answers, NVT line ends until
// BINARY is agreed, IAC in data both ways, subnegotiations, and bytes split anywhere.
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
constexpr int kNop = 241, kDataMark = 242;
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kStatus = 5, kTtype = 24, kNaws = 31, kLinemode = 34;
constexpr int kEnviron = 36, kNewEnviron = 39, kCompress = 85, kCompress2 = 86;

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
      {"window size: row 25 is the status line", Iac({kDo, kNaws}),
       Iac({kWill, kNaws}) + Iac({kSb, kNaws, 0, 80, 0, 24}) + Iac({kSe})},
      {"remote echo accepted", Iac({kWill, kEcho}), Iac({kDo, kEcho})},
      {"no local echo", Iac({kDo, kEcho}), Iac({kWont, kEcho})},
      {"SGA", Iac({kDo, kSga}), Iac({kWill, kSga})},
      {"linemode refused", Iac({kDo, kLinemode}), Iac({kWont, kLinemode})},
      {"status refused", Iac({kWill, kStatus}), Iac({kDont, kStatus})},
      {"compression refused", Iac({kWill, kCompress}), Iac({kDont, kCompress})},
      {"compression 2 refused", Iac({kWill, kCompress2}), Iac({kDont, kCompress2})},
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

// Subnegotiations are read by the session itself: whatever their option, length or end, what
// they hold never shows as data, and only TTYPE SEND, once TTYPE is agreed, gets an answer.
TEST(TelnetSessionTest, SubnegotiationsAreDiscardedAndOnlyTheTerminalTypeIsAnswered) {
  const std::string ttype_is = Iac({kSb, kTtype, 0}) + "ANSI" + Iac({kSe});
  const std::string line = "a line of 20 bytes\r\n";
  struct Case {
    const char* name;
    std::string wire;
    std::string data;
    std::string replies;
  };
  const Case cases[] = {
      {"terminal type asked for", Iac({kDo, kTtype}) + Iac({kSb, kTtype, 1}) + Iac({kSe}) + "x", "x",
       Iac({kWill, kTtype}) + ttype_is},
      {"terminal type asked for without DO TTYPE", Iac({kSb, kTtype, 1}) + Iac({kSe}) + "x", "x", ""},
      {"terminal type after DONT TTYPE",
       Iac({kDo, kTtype}) + Iac({kDont, kTtype}) + Iac({kSb, kTtype, 1}) + Iac({kSe}) + "x", "x",
       Iac({kWill, kTtype}) + Iac({kWont, kTtype})},
      {"terminal type ended by IAC NOP", Iac({kDo, kTtype}) + Iac({kSb, kTtype, 1}) + Iac({kNop}) + "x", "x",
       Iac({kWill, kTtype}) + ttype_is},
      {"an IAC inside is doubled", Iac({kSb, kStatus}) + "a\xFF\xFF" "b" + Iac({kSe}) + "after", "after", ""},
      // A COMPRESS2 marker nobody agreed to: zlib is never started, the line after it stays.
      {"unsolicited COMPRESS2", Iac({kSb, kCompress2}) + Iac({kSe}) + line, line, ""},
      {"COMPRESS2 ended by IAC NOP", Iac({kSb, kCompress2}) + Iac({kNop}) + line, line, ""},
      {"COMPRESS2 after WILL was refused", Iac({kWill, kCompress2}) + Iac({kSb, kCompress2}) + Iac({kSe}) + line,
       line, Iac({kDont, kCompress2})},
      {"COMPRESS's own marker", Iac({kSb, kCompress, kWill}) + "\xF0" + line + Iac({kSe}) + line, line, ""},
      // A well-formed ENVIRON ended by IAC and a command: the byte after that command is data.
      {"ENVIRON SEND ended by IAC NOP", Iac({kSb, kEnviron, 1}) + Iac({kNop}) + "after", "after", ""},
      {"NEW-ENVIRON SEND ended by IAC ]", Iac({kSb, kNewEnviron, 1}) + Iac({']'}) + std::string("\0after", 6),
       std::string("\0after", 6), ""},
      {"NEW-ENVIRON IS ended by IAC DO", Iac({kSb, kNewEnviron, 0, 0}) + "USER" + Iac({kDo, kEcho}) + "after",
       "after", Iac({kWont, kEcho})},
      {"never closed, then a negotiation", Iac({kSb, kStatus}) + "never closed " + Iac({kDo, kEcho}) + "data",
       "data", Iac({kWont, kEcho})},
      {"a new one ends the last", Iac({kSb, kStatus}) + "x" + Iac({kSb, kStatus}) + "y" + Iac({kSe}) + "z", "z", ""},
      {"one of 1 MiB", Iac({kSb, kStatus}) + std::string(1 << 20, 's') + Iac({kSe}) + "after", "after", ""},
      {"option 255", Iac({kSb, 255}) + Iac({kSe}) + "x", "x", ""},
  };
  for (const Case& c : cases) {
    for (bool fast : {true, false}) {
      for (std::size_t step : {1u, 2u, 3u, 7u, 1u << 21}) {
        TelnetSession t(fast);
        std::string ignored, data, replies;
        t.start(&ignored);
        for (std::size_t at = 0; at < c.wire.size(); at += step) {
          t.receive(c.wire.data() + at, std::min(step, c.wire.size() - at), &data, &replies);
        }
        EXPECT_EQ(data, c.data) << c.name << ", fast " << fast << ", step " << step;
        EXPECT_EQ(replies, c.replies) << c.name << ", fast " << fast << ", step " << step;
      }
    }
  }
}

TEST(TelnetSessionTest, CommandsNeverShowAsData) {
  const std::string wire = "ab" + Iac({kDataMark}) + "cd" + Iac({kNop}) + "e" + Iac({0}) + "f" + Iac({kDataMark});
  for (std::size_t split = 0; split <= wire.size(); ++split) {
    TelnetSession t;
    std::string data;
    Replies(t, wire.substr(0, split), &data);
    Replies(t, wire.substr(split), &data);
    EXPECT_EQ(data, "abcdef") << "split at " << split;
  }
}

// The fast path (data copied between commands) against libtelnet reading every byte outside the
// subnegotiations. The cases include what the fuzz target found.
TEST(TelnetSessionTest, DataTakenAroundLibtelnetIsWhatLibtelnetGives) {
  const std::string cases[] = {
      std::string("x\r") + Iac({kWill, kBinary}) + Iac({kWont, kBinary}) + std::string("\0y", 2),
      Iac({kSb, kTtype}) + "a\xFF\xFF" "b" + Iac({kSe}) + "after",
      Iac({kSb, kStatus}) + "never closed " + Iac({kDo, kEcho}) + "data",  // IAC DO ends an open SB
      Iac({kSb, kStatus}) + std::string(20000, 's') + Iac({kSe}) + "long",  // past libtelnet's buffer
      Iac({0}) + "\xF1\xFF\xFF" + Iac({kWill}) + "\x05tail",
      std::string("\0\xF0\xF0~\xFE", 5) + Iac({kSb, kEnviron, 1}) + Iac({0x5D}) + std::string("\0", 1),
      Iac({kSb, kCompress2}) + "\x1D\x15\x93" + Iac({0x1D}) + "\x15\x93\x93\x93",
      Iac({kSb, kCompress2}) + Iac({kSe}) + "\xFF\xFF\x26\xFF\xFA\x00\xFF\x26" + std::string("\0\0\0\x01", 4),
      "\r" + Iac({kDataMark}) + std::string("\0x", 2) + Iac({255}) + "\r",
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
