#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/key_names.h"

namespace zarnok {
namespace {

constexpr Nanos kMs = 1'000'000;

// Every key that arrives, with the decoder given time to settle anything held back.
std::vector<std::string> Drain(KeyDecoder& d, Nanos now) {
  std::vector<std::string> keys;
  std::string k;
  while (d.next(&k, now)) keys.push_back(k);
  return keys;
}

std::vector<std::string> Names(std::initializer_list<const char*> names) {
  std::vector<std::string> keys;
  for (const char* n : names) {
    keys.push_back(KeyTextForName(n));
    EXPECT_FALSE(keys.back().empty()) << "no key named " << n;
  }
  return keys;
}

struct Sequence {
  const char* bytes;
  std::vector<std::string> keys;
};

// What terminals send (xterm and tmux forms) and the PC keys they stand for.
std::vector<Sequence> TerminalSequences() {
  using V = std::vector<std::string>;
  return {
      {"a", {"a"}},
      {"Z", {"Z"}},
      {"\r", Names({"Enter"})},
      {"\n", Names({"Ctrl-J"})},  // a line feed, as the PC's Ctrl-J
      {"\x7f", Names({"Backspace"})},
      {"\b", Names({"Backspace"})},
      {"\t", Names({"Tab"})},
      {"\x03", Names({"Ctrl-C"})},
      {"\x1a", Names({"Ctrl-Z"})},
      {"\xc3\xa9", V{"\x82"}},        // é
      {"\xe2\x95\x94", V{"\xc9"}},    // ╔
      {"\xc2\xa0", V{"\xff"}},        // no-break space
      {"\x1b" "a", Names({"Alt-A"})},
      {"\x1b" "A", Names({"Alt-A"})},
      {"\x1bq", Names({"Alt-Q"})},
      {"\x1bp", Names({"Alt-P"})},
      {"\x1bl", Names({"Alt-L"})},
      {"\x1bx", Names({"Alt-X"})},
      {"\x1bm", Names({"Alt-M"})},
      {"\x1b" "1", Names({"Alt-1"})},
      {"\x1b" "0", Names({"Alt-0"})},
      {"\x1b=", Names({"Alt-="})},
      {"\x1bOP", Names({"F1"})},
      {"\x1bOQ", Names({"F2"})},
      {"\x1bOR", Names({"F3"})},
      {"\x1bOS", Names({"F4"})},
      {"\x1b[11~", Names({"F1"})},
      {"\x1b[14~", Names({"F4"})},
      {"\x1b[15~", Names({"F5"})},
      {"\x1b[17~", Names({"F6"})},
      {"\x1b[18~", Names({"F7"})},
      {"\x1b[19~", Names({"F8"})},
      {"\x1b[20~", Names({"F9"})},
      {"\x1b[21~", Names({"F10"})},
      {"\x1b[1;2P", Names({"Shift-F1"})},
      {"\x1b[1;5P", Names({"Ctrl-F1"})},
      {"\x1b[1;3Q", Names({"Alt-F2"})},
      {"\x1b[1;2S", Names({"Shift-F4"})},
      {"\x1bO2P", Names({"Shift-F1"})},
      {"\x1b[15;5~", Names({"Ctrl-F5"})},
      {"\x1b[17;2~", Names({"Shift-F6"})},
      {"\x1b[21;3~", Names({"Alt-F10"})},
      {"\x1b[21;5~", Names({"Ctrl-F10"})},
      {"\x1b[1~", Names({"Home"})},
      {"\x1b[H", Names({"Home"})},
      {"\x1bOH", Names({"Home"})},
      {"\x1b[4~", Names({"End"})},
      {"\x1b[F", Names({"End"})},
      {"\x1bOF", Names({"End"})},
      {"\x1b[5~", Names({"PgUp"})},
      {"\x1b[6~", Names({"PgDn"})},
      {"\x1b[2~", Names({"Ins"})},
      {"\x1b[3~", Names({"Del"})},
      {"\x1b[1;5H", Names({"Ctrl-Home"})},
      {"\x1b[1;5F", Names({"Ctrl-End"})},
      {"\x1b[5;5~", Names({"Ctrl-PgUp"})},
      {"\x1b[A", Names({"Up"})},
      {"\x1b[B", Names({"Down"})},
      {"\x1b[C", Names({"Right"})},
      {"\x1b[D", Names({"Left"})},
      {"\x1bOA", Names({"Up"})},
      {"\x1bOD", Names({"Left"})},
      {"\x1b[Z", Names({"Shift-Tab"})},
      {"ab\x1b[Acd\x1bOP", V{"a", "b", KeyTextForName("Up"), "c", "d", KeyTextForName("F1")}},
      // Unknown and malformed sequences vanish without a trace.
      {"\x1b[99~x", V{"x"}},
      {"\x1b[1;2A" "x", V{"x"}},
      {"\x1b[?1;2c" "x", V{"x"}},
      {"\x1b[1;2;3~" "x", V{"x"}},
      {"\x1b[1\x01" "x", V{"\x01", "x"}},
      {"\x1b\r" "x", V{"x"}},
      {"\x1b\xc3\xa9" "x", V{"x"}},
      {"\xe2\x82\xac" "x", V{"x"}},  // the euro sign has no code
  };
}

TEST(KeyDecoderTest, DecodesWhatTerminalsSendWholeAndInPieces) {
  for (const Sequence& s : TerminalSequences()) {
    const std::string bytes = s.bytes;
    SCOPED_TRACE(testing::PrintToString(bytes));
    KeyDecoder whole;
    whole.feed(bytes, 0);
    EXPECT_EQ(Drain(whole, 0), s.keys) << "arriving at once";

    KeyDecoder pieces;
    std::vector<std::string> got;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      pieces.feed(bytes.substr(i, 1), static_cast<Nanos>(i) * kMs);
      for (const auto& k : Drain(pieces, static_cast<Nanos>(i) * kMs)) got.push_back(k);
    }
    for (const auto& k : Drain(pieces, 1000 * kMs)) got.push_back(k);
    EXPECT_EQ(got, s.keys) << "arriving byte by byte";
  }
}

TEST(KeyDecoderTest, ByteZeroIsCtrl2) {
  KeyDecoder d;
  d.feed(std::string("\0", 1), 0);
  EXPECT_EQ(Drain(d, 0), Names({"Ctrl-2"}));
}

TEST(KeyDecoderTest, LoneEscIsTheEscKeyOnlyAfterAPause) {
  KeyDecoder d;
  EXPECT_EQ(d.deadline(), kForever);
  d.feed("\x1b", 100 * kMs);
  EXPECT_TRUE(Drain(d, 134 * kMs).empty());
  EXPECT_EQ(d.deadline(), 100 * kMs + KeyDecoder::kEscTimeout);
  EXPECT_EQ(Drain(d, 135 * kMs), Names({"Esc"}));
  EXPECT_EQ(d.deadline(), kForever);
}

TEST(KeyDecoderTest, TimingSeparatesAltKeysFromEscFollowedByAKey) {
  struct Case {
    const char* first;
    const char* second;
    Nanos gap;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"\x1b", "d", 20 * kMs, Names({"Alt-D"})},
      {"\x1b", "d", 40 * kMs, {KeyTextForName("Esc"), "d"}},
      {"\x1bO", "P", 20 * kMs, Names({"F1"})},
      {"\x1bO", "P", 40 * kMs, {KeyTextForName("Alt-O"), "P"}},
      {"\x1b[1;", "5H", 20 * kMs, Names({"Ctrl-Home"})},
      {"\x1b[1;", "5H", 40 * kMs, {"5", "H"}},
      {"\x1b", "\x1b", 20 * kMs, Names({"Esc", "Esc"})},
      {"\xc3", "\xa9", 20 * kMs, {"\x82"}},
      {"\xe9", "x", 40 * kMs, {"\xe9", "x"}},  // not UTF-8: the byte itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.first) + c.second));
    KeyDecoder d;
    d.feed(c.first, 0);
    std::vector<std::string> got = Drain(d, 0);
    d.feed(c.second, c.gap);
    for (const auto& k : Drain(d, c.gap)) got.push_back(k);
    for (const auto& k : Drain(d, c.gap + 100 * kMs)) got.push_back(k);
    EXPECT_EQ(got, c.keys);
  }
}

// A longer Esc delay (ESCDELAY, --esc-delay) lets "Esc, then the key" be typed by hand; a lone
// Esc then takes that long.
TEST(KeyDecoderTest, TheEscDelayCanBeLongEnoughToTypeEscThenTheKey) {
  struct Case {
    Nanos delay;
    Nanos gap;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {500 * kMs, 300 * kMs, Names({"Alt-D"})},
      {500 * kMs, 501 * kMs, {KeyTextForName("Esc"), "d"}},
      {0, 1 * kMs, {KeyTextForName("Esc"), "d"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    KeyDecoder d;
    d.setEscDelay(c.delay);
    d.feed("\x1b", 0);
    EXPECT_EQ(d.deadline(), c.delay);
    std::vector<std::string> got = Drain(d, c.gap - 1);
    d.feed("d", c.gap);
    for (const auto& k : Drain(d, c.gap + c.delay)) got.push_back(k);
    EXPECT_EQ(got, c.keys);
  }
}

TEST(KeyDecoderTest, HugeParameterIsDroppedAndDecodingGoesOn) {
  KeyDecoder d;
  d.feed("\x1b[" + std::string(100, '1') + "~x", 0);
  EXPECT_EQ(Drain(d, 0), std::vector<std::string>{"x"});
}

}  // namespace
}  // namespace zarnok
