// The XMODEM block on the wire and the judging of what a receiver gathered, through their own
// functions: bytes in, a verdict (and a sender's reading of the answers) out.
#include "transfer/xmodem_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnok {
namespace {

std::string Data(char fill) { return std::string(kXmodemData, fill); }

TEST(XmodemBlockTest, TheBlockOnTheWire) {
  const std::string b = XmodemBlock(300, "AB");  // numbers go modulo 256; short data is filled with zeros
  ASSERT_EQ(b.size(), kXmodemBlock);
  EXPECT_EQ(b[0], '\x01');
  EXPECT_EQ(static_cast<unsigned char>(b[1]), 44);
  EXPECT_EQ(static_cast<unsigned char>(b[2]), 255 - 44);
  EXPECT_EQ(b.substr(3, 128), "AB" + std::string(126, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(b[131]), 'A' + 'B');
  EXPECT_EQ(XmodemChecksum(std::string(3, '\xFF')), 0xFD);  // the sum modulo 256
}

TEST(XmodemBlockTest, JudgingWhatWasGatheredAsATableOfCases) {
  const std::string good = XmodemBlock(1, Data('d'));
  auto changed = [&](std::size_t at, char to) {
    std::string b = good;
    b[at] = to;
    return b;
  };
  struct Case {
    std::string what;
    std::string gathered;
    int expected;
    BlockVerdict verdict;
  };
  const std::vector<Case> cases = {
      {"the expected block", good, 1, BlockVerdict::Good},
      {"the block before again, sound", good, 2, BlockVerdict::Duplicate},
      {"the block before again, its sum wrong", changed(131, 'x'), 2, BlockVerdict::NumberError},
      {"another number", XmodemBlock(5, Data('d')), 1, BlockVerdict::NumberError},
      {"the complement wrong", changed(2, '\0'), 1, BlockVerdict::ComplementError},
      {"the checksum wrong", changed(131, 'x'), 1, BlockVerdict::ChecksumError},
      {"a first byte sharing bits with number and complement", changed(0, '\x03'), 1, BlockVerdict::Good},
      {"SOH, number and complement with a bit in common", std::string("\x03\x03\x03") + Data('d') + std::string(1, '\0'), 3,
       BlockVerdict::SohError},
      {"block 256 is block 0", XmodemBlock(256, Data('z')), 0, BlockVerdict::Good},
      {"block 255 before block 0", XmodemBlock(255, Data('z')), 0, BlockVerdict::Duplicate},
      {"a block that lost its SOH", good.substr(1), 1, BlockVerdict::Good},
      {"131 bytes that are no such block", good.substr(1), 2, BlockVerdict::Short},
      {"131 bytes cut at the end", good.substr(0, 131), 1, BlockVerdict::Short},
      {"one byte too many", good + "x", 1, BlockVerdict::Long},
      {"a few bytes", good.substr(0, 40), 1, BlockVerdict::Short},
      {"EOT alone", "\x04", 1, BlockVerdict::EndOfFile},
      {"CAN alone", "\x18", 1, BlockVerdict::Cancelled},
      {"EOT with more", "\x04\x04", 1, BlockVerdict::Short},
      {"nothing", "", 1, BlockVerdict::Empty},
  };
  for (const Case& c : cases) {
    const JudgedBlock j = JudgeBlock(c.gathered, static_cast<std::uint8_t>(c.expected));
    EXPECT_EQ(static_cast<int>(j.verdict), static_cast<int>(c.verdict)) << c.what;
    if (c.verdict == BlockVerdict::Good) {
      EXPECT_EQ(j.data.size(), kXmodemData) << c.what;
      EXPECT_EQ(std::string(j.data), c.gathered.substr(c.gathered.size() - 129, 128)) << c.what;
    } else {
      EXPECT_TRUE(j.data.empty()) << c.what;
    }
  }
}

TEST(XmodemBlockTest, ASendersReadingOfTheAnswersAsATableOfCases) {
  struct Case {
    std::string bytes;
    Answer answer;
    bool endsLine, nakAfter, leadingLineEnd;
  };
  const std::vector<Case> cases = {
      {"", Answer::None, false, false, false},
      {"noise", Answer::None, false, false, false},
      {"\x06", Answer::Ack, false, false, false},
      {"\x15", Answer::Nak, false, false, false},
      {"\x18", Answer::Can, false, false, false},
      {"xy\x15", Answer::Nak, false, false, false},         // noise before the answer
      {"\x06\r", Answer::Ack, true, false, false},          // a duplicate's acknowledgement
      {"\x06\n\x15", Answer::Ack, true, true, false},       // ... and its request for the next block
      {"\x06x\x15", Answer::Ack, false, true, false},
      {"\r\x06", Answer::Ack, false, false, true},          // the line end of an earlier answer
      {"\n\x15\n", Answer::Nak, true, false, true},
      {"\x15\x06", Answer::Nak, false, false, false},       // the first answer counts
  };
  for (const Case& c : cases) {
    const ScannedAnswer a = ScanAnswer(c.bytes);
    const std::string what = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(static_cast<int>(a.answer), static_cast<int>(c.answer)) << what;
    EXPECT_EQ(a.endsLine, c.endsLine) << what;
    EXPECT_EQ(a.nakAfter, c.nakAfter) << what;
    EXPECT_EQ(a.leadingLineEnd, c.leadingLineEnd) << what;
  }
}

}  // namespace
}  // namespace zarnok
