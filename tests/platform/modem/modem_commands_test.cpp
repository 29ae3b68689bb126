// Command lines as the modem reads them: the AT commands, the PCjr commands, and the gathering of
// lines from single bytes with their echo.
#include "platform/modem/modem_commands.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

using Kind = ModemCommand::Kind;

ModemCommand C(Kind kind, int value = 0, int setting = 0, std::string text = {}) {
  return {kind, value, setting, std::move(text)};
}

TEST(AtCommandLineTest, ReadsEveryCommandWithItsNumber) {
  struct Case {
    const char* line;
    std::vector<ModemCommand> commands;
  };
  const Case cases[] = {
      {"", {}},
      {"E0V1", {C(Kind::Echo, 0), C(Kind::Verbose, 1)}},
      {"e1 q1 v0", {C(Kind::Echo, 1), C(Kind::Quiet, 1), C(Kind::Verbose, 0)}},
      {"E", {C(Kind::Echo, 0)}},
      {"H", {C(Kind::Hangup, 0)}},
      {"H0", {C(Kind::Hangup, 0)}},
      {"I", {C(Kind::Identify, 0)}},
      {"Z", {C(Kind::Reset, 0)}},
      {"&F", {C(Kind::FactorySettings, 0)}},
      {"&C1&D2", {C(Kind::CarrierMode, 1), C(Kind::DtrMode, 2)}},
      {"X4L2M0", {C(Kind::ResultSet, 4), C(Kind::SpeakerVolume, 2), C(Kind::SpeakerMode, 0)}},
      {"O", {C(Kind::Online, 0)}},
      {"S7=45", {C(Kind::SetRegister, 7, 45)}},
      {"s12?", {C(Kind::QueryRegister, 12)}},
      {"S7", {C(Kind::SelectRegister, 7)}},
      {"S=5", {C(Kind::SetRegister, -2, 5)}},
      {"S?", {C(Kind::QueryRegister, -2)}},
      {"S7=", {C(Kind::SetRegister, 7, 0)}},
      {"DT bbs.example.org:23", {C(Kind::Dial, 0, 0, "bbs.example.org:23")}},
      {"dtbbs.example.org", {C(Kind::Dial, 0, 0, "bbs.example.org")}},
      {"DP555-1234", {C(Kind::Dial, 0, 0, "555-1234")}},
      {"D5551234", {C(Kind::Dial, 0, 0, "5551234")}},
      {"E0DT5551234", {C(Kind::Echo, 0), C(Kind::Dial, 0, 0, "5551234")}},
      {"D", {C(Kind::Dial, 0, 0, "")}},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParseAtCommandLine(c.line);
    EXPECT_TRUE(p.ok) << c.line;
    EXPECT_EQ(p.commands, c.commands) << c.line;
  }
}

TEST(AtCommandLineTest, AnythingElseIsAnError) {
  for (const char* line : {"E2", "V9", "Q2", "X5", "I1", "L4", "&Z", "&C2", "&D4", "&", "S256=1", "S7=256",
                           "S7=1000000000000000000000", "B", "J", "+", "E0 K", "S", "S7J", "\x01", "E-1"}) {
    EXPECT_FALSE(ParseAtCommandLine(line).ok) << line;
  }
}

TEST(PcjrCommandTest, DialsFormatsTonesAndHangsUp) {
  struct Case {
    const char* body;
    bool ok;
    ModemCommand command;
  };
  const Case cases[] = {
      {"D 5551234", true, C(Kind::Dial, 0, 0, " 5551234")},
      {"d bbs.example.org:23", true, C(Kind::Dial, 0, 0, " bbs.example.org:23")},
      {"F 3", true, C(Kind::PcjrFormat, 3)},
      {"F 4", true, C(Kind::PcjrFormat, 4)},
      {"F4", true, C(Kind::PcjrFormat, 4)},
      {"T 0", true, C(Kind::PcjrTone, 0)},
      {"H", true, C(Kind::Hangup, 0)},
      {" H ", true, C(Kind::Hangup, 0)},
      {"F 5", false, {}},
      {"F", false, {}},
      {"T 1", false, {}},
      {"H 1", false, {}},
      {"Q", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine p = ParsePcjrCommand(c.body);
    EXPECT_EQ(p.ok, c.ok) << c.body;
    if (c.ok) {
      EXPECT_EQ(p.commands, std::vector<ModemCommand>{c.command}) << c.body;
    }
  }
}

// Feeds bytes; returns the echo and the events, each as "<AT:line>", "<PCJR:line>", "<A/>".
std::string Feed(CommandLineReader& r, std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    std::string echo;
    const auto e = r.feed(c, '\r', '\b', &echo);
    out += echo;
    if (e == CommandLineReader::Event::AtLine) out += "<AT:" + r.line() + ">";
    if (e == CommandLineReader::Event::PcjrLine) out += "<PCJR:" + r.line() + ">";
    if (e == CommandLineReader::Event::Repeat) out += "<A/>";
  }
  return out;
}

TEST(CommandLineReaderTest, GathersLinesFromBytesWithTheirEcho) {
  struct Case {
    const char* bytes;
    const char* result;
  };
  const Case cases[] = {
      {"AT\r", "AT\r<AT:>"},
      {"atE0\r", "atE0\r<AT:E0>"},
      {"xyzATV1\r", "xyzATV1\r<AT:V1>"},       // what comes before A is echoed, not kept
      {"AAT\r", "AAT\r<AT:>"},
      {"ATE1X\bV0\r", "ATE1X\b \bV0\r<AT:E1V0>"},  // backspace takes a character back
      {"A/", "A/<A/>"},
      {"\x0E" "F 4\r", "F 4\r<PCJR:F 4>"},     // the byte 14 itself is not echoed
      {"\x13" "AT\x11\r", "AT\r<AT:>"},         // XOFF and XON are flow control
      {"\r\r", "\r\r"},                         // empty lines do nothing
  };
  for (const Case& c : cases) {
    CommandLineReader r;
    EXPECT_EQ(Feed(r, c.bytes), c.result) << c.bytes;
  }
}

TEST(CommandLineReaderTest, ALineTooLongEndsAsAnError) {
  CommandLineReader r;
  std::string bytes = "AT" + std::string(CommandLineReader::kMaxLine, 'E');
  Feed(r, bytes);
  EXPECT_FALSE(r.tooLong());
  EXPECT_EQ(Feed(r, "E\r"), "E\r<AT:>");
  EXPECT_TRUE(r.tooLong());
  EXPECT_EQ(Feed(r, "AT\r"), "AT\r<AT:>");
  EXPECT_FALSE(r.tooLong());
}

}  // namespace
}  // namespace zarnok
