// The blocks of XMODEM-CRC, XMODEM-1K and YMODEM, as sent and as judged.
#include "transfer/xymodem_block.h"

#include <gtest/gtest.h>

namespace zarnok::xymodem {
namespace {

TEST(XymodemBlockTest, BlocksAreLaidOutAsTheReferenceShows) {
  // The YMODEM reference's block 0 of bbcsched.txt ends in the CRC CA 56.
  std::string data = std::string("bbcsched.txt\0" "6347 3314742513 100644", 35);
  // The fill is passed as NUL here, since the reference's CRC covers a block 0 padded with zeros;
  // 3 bytes of head, 128 of data and 2 of CRC make 133.
  const std::string b0 = Block(0, data, kShortData, Check::Crc16, '\0');
  ASSERT_EQ(b0.size(), 133u);
  EXPECT_EQ(b0.substr(0, 3), std::string("\x01\x00\xff", 3));
  EXPECT_EQ(b0.substr(131), "\xca\x56");

  // Only the low byte of the number goes out: 257 is sent as 1 with the complement 0xfe. The data
  // "abc" sits at 3 to 5, so index 6 is the first fill byte.
  const std::string k = Block(257, "abc", kLongData, Check::Crc16);
  ASSERT_EQ(k.size(), 1029u);
  EXPECT_EQ(k[0], kStx);
  EXPECT_EQ(k[1], '\x01');
  EXPECT_EQ(k[2], '\xfe');
  EXPECT_EQ(k[6], kFill);
  // The checksum is the byte sum of the data: 128 ones add up to 0x80, in the single byte after 3
  // + 128.
  const std::string s = Block(3, std::string(128, '\x01'), kShortData, Check::Checksum);
  ASSERT_EQ(s.size(), 132u);
  EXPECT_EQ(s.back(), '\x80');
}

TEST(XymodemBlockTest, TheJudgeTakesOnlySoundBlocksOfTheRightNumber) {
  using V = JudgedBlock::Verdict;
  const std::string good = Block(5, "hello", kLongData, Check::Crc16);
  struct Case {
    const char* what;
    std::string block;
    Check check;
    std::uint8_t expected;
    V verdict;
  };
  std::string flipped = good;
  flipped[500] ^= 0x10;
  std::string bad_complement = good;
  // The CRC covers only the data, so a wrong complement has to be caught by comparing it with the
  // number.
  bad_complement[2] = 0;
  // Block 5 is a duplicate when 6 is expected, one behind, but a bad number when 9 is.
  for (const Case& c : {
           Case{"good", good, Check::Crc16, 5, V::Good},
           Case{"a copy of the last", good, Check::Crc16, 6, V::Duplicate},
           Case{"out of step", good, Check::Crc16, 9, V::BadNumber},
           Case{"a flipped bit", flipped, Check::Crc16, 5, V::Damaged},
           Case{"a bad complement", bad_complement, Check::Crc16, 5, V::Damaged},
           Case{"cut short", good.substr(0, 1000), Check::Crc16, 5, V::Damaged},
           Case{"checksum block", Block(1, "x", kShortData, Check::Checksum), Check::Checksum, 1, V::Good},
           Case{"checksum block read as CRC", Block(1, "x", kShortData, Check::Checksum), Check::Crc16, 1, V::Damaged},
           Case{"block 0 wraps", Block(256, "x", kShortData, Check::Crc16), Check::Crc16, 0, V::Good},
       }) {
    const JudgedBlock j = JudgeBlock(c.block, c.check, c.expected);
    EXPECT_EQ(j.verdict, c.verdict) << c.what;
    if (c.verdict == V::Good) {
      EXPECT_EQ(j.data.size(), DataSizeOf(c.block[0])) << c.what;
    }
  }
  // The judge leaves the fill in the data; cutting it is up to the caller.
  EXPECT_EQ(JudgeBlock(good, Check::Crc16, 5).data.substr(0, 6), "hello\x1a");
}

}  // namespace
}  // namespace zarnok::xymodem
