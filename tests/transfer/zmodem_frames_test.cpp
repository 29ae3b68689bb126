// ZMODEM on the wire: the checks, the escape, headers in their three forms and data
// subpackets with every frame end, taken back by the decoder in pieces of any size, and what
// the decoder makes of damage, noise, flow-control bytes and a run of CAN.
#include "transfer/zmodem_frames.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "transfer/transfer_crc.h"

namespace zarnok::zmodem {
namespace {

using Kind = Decoder::Event::Kind;

std::string AllBytes() {
  std::string s;
  // The counter is an int because an 8-bit one would wrap to 0 before reaching 256 and the loop
  // would not end.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Everything the decoder reports for `bytes` fed in pieces of `piece` bytes, as text.
struct Seen {
  Kind kind;
  Header header;
  HeaderForm form;
  FrameEnd end;
  // This is a copy, so it outlives both the next call and the decoder, which is local to
  // DecodeAll.
  std::string data;
};
// One decoder lives across all the pieces, so a frame cut anywhere has to be resumed from its
// state. The piece size must not be zero, or the loop would never advance; the default is larger
// than any input here.
std::vector<Seen> DecodeAll(std::string_view bytes, std::size_t piece = 1 << 20) {
  Decoder decoder;
  std::vector<Seen> seen;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::string_view in = bytes.substr(at, piece);
    // The decoder takes what it uses off the front of the piece, and one piece may hold several
    // events, so it is asked until it reports None.
    for (;;) {
      const Decoder::Event e = decoder.next(in);
      if (e.kind == Kind::None) break;
      seen.push_back({e.kind, e.header, e.form, e.end, std::string(e.data)});
    }
  }
  return seen;
}

TEST(TransferCrcTest, TheChecksAreTheStandardOnes) {
  // The check values of "123456789" every catalogue of CRCs gives.
  EXPECT_EQ(Crc16("123456789"), 0x31C3);  // CRC-16/XMODEM
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc16(""), 0);
  EXPECT_EQ(Crc32(""), 0u);
  // A message followed by its CRC-16 leaves 0; by its CRC-32 (low byte first) the residue.
  const std::string m = "any message";
  const std::uint16_t c16 = Crc16(m);
  // The CRC-16 has no final inversion and is sent high byte first, which is why running on over
  // its own two bytes brings it to 0.
  EXPECT_EQ(Crc16Update(c16, std::string{static_cast<char>(c16 >> 8), static_cast<char>(c16)}), 0);
  const std::uint32_t c32 = Crc32(m);
  std::string with = m;
  for (int i = 0; i < 4; ++i) with += static_cast<char>(c32 >> (8 * i));
  // This works on the raw register without the final inversion, so it starts at kCrc32Start and
  // ends at the same residue for every message.
  EXPECT_EQ(Crc32Update(kCrc32Start, with), kCrc32Residue);
}

TEST(ZmodemFramesTest, HexHeadersAreWhatLrzszSends) {
  // rz's first words (captured from `rz < /dev/null`): ZRINIT offering full duplex,
  // overlapped I/O and CRC-32, and the same with every control character escaped.
  EXPECT_EQ(HexHeader(Header::WithFlags(Frame::ZRINIT, 0x23)), "**\x18" "B0100000023be50\r\x8a\x11");
  // After the B come two digits of type, eight of flags and four of CRC. The literals are split
  // because the \x18 escape would otherwise swallow the B and the digits after it.
  EXPECT_EQ(HexHeader(Header::WithFlags(Frame::ZRINIT, 0x63)), "**\x18" "B0100000063f694\r\x8a\x11");
  // Type and position are all zero and this CRC starts from 0, so its digits are zero as well.
  EXPECT_EQ(HexHeader(Header::At(Frame::ZRQINIT, 0)), "**\x18" "B00000000000000\r\x8a\x11");
  // No XON after ZACK and ZFIN.
  EXPECT_EQ(HexHeader(Header::At(Frame::ZFIN, 0)).back(), '\x8a');
  EXPECT_EQ(HexHeader(Header::At(Frame::ZACK, 5)).back(), '\x8a');
}

TEST(ZmodemFramesTest, PositionsAreLeastSignificantFirstAndFlagsEndWithZf0) {
  const Header h = Header::At(Frame::ZRPOS, 0x12345678);
  // The low byte goes first: 0x12345678 becomes 78 56 34 12.
  EXPECT_EQ(h.bytes, (std::array<std::uint8_t, 4>{0x78, 0x56, 0x34, 0x12}));
  EXPECT_EQ(h.position(), 0x12345678u);
  const Header f = Header::WithFlags(Frame::ZFILE, 1, 2, 3, 4);
  // Flags run the other way: the first argument, ZF0, is the last byte on the wire.
  EXPECT_EQ(f.bytes, (std::array<std::uint8_t, 4>{4, 3, 2, 1}));
  EXPECT_EQ(f.f0(), 1);
  EXPECT_EQ(f.f1(), 2);
}

TEST(ZmodemFramesTest, TheEscapeKeepsLineControlBytesOffTheLineAndEveryByteComesBack) {
  struct Case {
    bool escape_controls;
    std::string data;
    std::string expected;
  };
  // An escaped byte goes out as 0x18 and the byte with bit 0x40 flipped, so 0x11 becomes Q and
  // 0x91 becomes 0xd1. A CR is escaped only right after an @, unless all control characters are,
  // which also takes in 0x80 to 0x9f.
  for (const Case& c : {
           Case{false, "\x18\x10\x90\x11\x91\x13\x93", "\x18X\x18P\x18\xd0\x18Q\x18\xd1\x18S\x18\xd3"},
           Case{false, "@\r", "@\x18M"},  // a network's command escape
           Case{false, "@\x8d", "@\x18\xcd"},
           Case{false, "\r@x\r", "\r@x\r"},
           Case{false, std::string("\x00\x01\x7f\xff*", 5), std::string("\x00\x01\x7f\xff*", 5)},
           Case{true, std::string("\x00\x1f\x80\x9f ", 5), "\x18@\x18_\x18\xc0\x18\xdf "},
       }) {
    ZdleEncoder encoder(c.escape_controls);
    std::string out;
    encoder.append(out, c.data);
    EXPECT_EQ(out, c.expected) << c.data;
  }
}

TEST(ZmodemFramesTest, HeadersOfEveryFormComeBackInPiecesOfAnySize) {
  const Header h = Header::At(Frame::ZRPOS, 0x00A1B2C3);  // bytes that need no escape and some that do
  // Its four bytes, 18 13 11 18, are all escaped, so pieces of one byte cut every escape in two.
  const Header escaped = Header::At(Frame::ZDATA, 0x18111318);
  for (const std::size_t piece : {1, 2, 3, 7, 1000}) {
    SCOPED_TRACE(piece);
    ZdleEncoder encoder;
    // The stray star stands directly before the header's own two, so the decoder must still find
    // the start after three in a row.
    std::string wire = "noise*" + HexHeader(h);
    AppendBinaryHeader(wire, Header::At(Frame::ZEOF, 77), false, encoder);
    wire += "\r\n";
    AppendBinaryHeader(wire, Header::WithFlags(Frame::ZRINIT, 0x23), true, encoder);
    AppendBinaryHeader(wire, escaped, true, encoder);
    // A ZDATA header promises data, so a subpacket has to follow it; an empty one is enough.
    AppendSubpacket(wire, "", FrameEnd::ZCRCE, true, encoder);
    const auto seen = DecodeAll(wire, piece);
    // Four headers and one subpacket: the noise and the loose line end must not give events of
    // their own.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].header, h);
    EXPECT_EQ(seen[0].form, HeaderForm::Hex);
    EXPECT_EQ(seen[1].header, Header::At(Frame::ZEOF, 77));
    EXPECT_EQ(seen[1].form, HeaderForm::Binary16);
    EXPECT_EQ(seen[2].header, Header::WithFlags(Frame::ZRINIT, 0x23));
    EXPECT_EQ(seen[2].form, HeaderForm::Binary32);
    EXPECT_EQ(seen[3].header, escaped);
    EXPECT_EQ(seen[4].kind, Kind::Subpacket);
  }
}

TEST(ZmodemFramesTest, SubpacketsWithEveryFrameEndAndBothChecksComeBackWhole) {
  // The seed is fixed, so a failure comes back with the same bytes.
  std::mt19937 random(7);
  std::string big(kMaxSubpacket, '\0');
  for (char& c : big) c = static_cast<char>(random());
  for (const bool crc32 : {false, true}) {
    SCOPED_TRACE(crc32);
    ZdleEncoder encoder;
    std::string wire;
    // The decoder is not told which check to expect: the header's form decides it for the
    // subpackets that follow, so both calls must be given the same crc32.
    AppendBinaryHeader(wire, Header::At(Frame::ZDATA, 0), crc32, encoder);
    AppendSubpacket(wire, AllBytes(), FrameEnd::ZCRCG, crc32, encoder);
    AppendSubpacket(wire, big, FrameEnd::ZCRCQ, crc32, encoder);
    AppendSubpacket(wire, "", FrameEnd::ZCRCG, crc32, encoder);
    // ZCRCG and ZCRCQ leave the frame open for another subpacket, while ZCRCE and ZCRCW close it,
    // so the next thing on the wire must be a header.
    AppendSubpacket(wire, "@\r@\r", FrameEnd::ZCRCE, crc32, encoder);
    AppendBinaryHeader(wire, Header::At(Frame::ZDATA, 9), crc32, encoder);
    AppendSubpacket(wire, "last", FrameEnd::ZCRCW, crc32, encoder);
    wire += HexHeader(Header::At(Frame::ZEOF, 9));
    for (const std::size_t piece : {1, 5, 4096, 1 << 20}) {
      const auto seen = DecodeAll(wire, piece);
      // A header, four subpackets, a second header, its one subpacket and the closing ZEOF make
      // eight.
      ASSERT_EQ(seen.size(), 8u) << piece;
      EXPECT_EQ(seen[1].data, AllBytes());
      EXPECT_EQ(seen[1].end, FrameEnd::ZCRCG);
      EXPECT_EQ(seen[2].data, big);
      EXPECT_EQ(seen[2].end, FrameEnd::ZCRCQ);
      EXPECT_EQ(seen[3].data, "");
      EXPECT_EQ(seen[4].data, "@\r@\r");
      EXPECT_EQ(seen[4].end, FrameEnd::ZCRCE);
      EXPECT_EQ(seen[5].header, Header::At(Frame::ZDATA, 9));
      EXPECT_EQ(seen[6].data, "last");
      EXPECT_EQ(seen[6].end, FrameEnd::ZCRCW);
      EXPECT_EQ(seen[7].header.type, Frame::ZEOF);
    }
  }
}

TEST(ZmodemFramesTest, AFileFrameAfterAHexHeaderSkipsItsLineEnd) {
  ZdleEncoder encoder;
  std::string wire = HexHeader(Header::At(Frame::ZFILE, 0));
  // The data starts with a CR of its own, right after the CR, LF and XON that close the hex
  // header. The decoder must skip that line end and no more, or the name would lose its first
  // byte.
  AppendSubpacket(wire, std::string("\rname\0", 6), FrameEnd::ZCRCW, false, encoder);
  const auto seen = DecodeAll(wire, 1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].data, std::string("\rname\0", 6));
}

TEST(ZmodemFramesTest, DamageIsReportedAndTheNextFrameIsFoundAgain) {
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;  // spoils the first frame's bytes
    // This kind has to turn up somewhere among the events, not necessarily as the first of them.
    Kind first;
  };
  ZdleEncoder encoder;
  std::string header;
  AppendBinaryHeader(header, Header::At(Frame::ZDATA, 0), true, encoder);
  std::string good;
  AppendSubpacket(good, "0123456789abcdef", FrameEnd::ZCRCE, true, encoder);
  // Offsets from header.size() fall in the subpacket, where index 3 turns the digit 3 into 7; the
  // fixed 4 and 5 fall in the header's position bytes. With the last CRC byte lost, the next
  // header's first star is taken in its place, and the one star left must be enough to find that
  // header.
  for (const Case& c : {
           Case{"a flipped data bit", [&header](std::string& s) { s[header.size() + 3] ^= 0x04; }, Kind::BadSubpacket},
           Case{"a flipped header bit", [](std::string& s) { s[5] ^= 0x01; }, Kind::BadHeader},
           Case{"a lost CRC byte", [](std::string& s) { s.erase(s.size() - 1); }, Kind::BadSubpacket},
           Case{"a bad escape", [&header](std::string& s) { s.insert(header.size() + 2, "\x18\x01"); }, Kind::BadSubpacket},
           Case{"a frame end in a header", [](std::string& s) { s.insert(4, "\x18h"); }, Kind::BadHeader},
       }) {
    SCOPED_TRACE(c.what);
    // The frame is put together anew for each case, so one case's damage does not reach the next.
    std::string wire = header + good;
    c.spoil(wire);
    wire += HexHeader(Header::At(Frame::ZEOF, 16));
    const auto seen = DecodeAll(wire);
    ASSERT_FALSE(seen.empty());
    bool reported = false;
    for (const Seen& s : seen) reported |= s.kind == c.first;
    EXPECT_TRUE(reported);
    for (const Seen& s : seen) EXPECT_NE(s.kind, Kind::Subpacket);  // nothing damaged gets through
    EXPECT_EQ(seen.back().kind, Kind::Header);
    EXPECT_EQ(seen.back().header, Header::At(Frame::ZEOF, 16));
  }
  // A bad hex digit.
  std::string hex = HexHeader(Header::At(Frame::ZRPOS, 1));
  // Index 6 is the first digit of the position, after the two stars, 0x18, B and two digits of
  // type.
  hex[6] = 'x';
  EXPECT_EQ(DecodeAll(hex).front().kind, Kind::BadHeader);
}

TEST(ZmodemFramesTest, SubpacketsLongerThan8KibAreRefused) {
  ZdleEncoder encoder;
  std::string wire;
  AppendBinaryHeader(wire, Header::At(Frame::ZDATA, 0), false, encoder);
  // The subpacket is one byte over the limit and its CRC is right, so only its length can be the
  // ground for refusing it.
  AppendSubpacket(wire, std::string(kMaxSubpacket + 1, 'x'), FrameEnd::ZCRCE, false, encoder);
  const auto seen = DecodeAll(wire);
  // The rest of the refused subpacket passes as noise and must not be reported a second time.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].kind, Kind::BadSubpacket);
}

TEST(ZmodemFramesTest, FlowControlBytesFromTheLineAreDroppedAndFiveCanCancel) {
  ZdleEncoder encoder;
  std::string wire;
  AppendBinaryHeader(wire, Header::At(Frame::ZDATA, 0), false, encoder);
  AppendSubpacket(wire, "abc", FrameEnd::ZCRCG, false, encoder);
  // The last three bytes are the frame end and its two CRC bytes, so the four flow-control bytes
  // fall between the 0x18 and the frame end it introduces, and must be dropped even there.
  wire.insert(wire.size() - 3, "\x11\x13\x91\x93");
  auto seen = DecodeAll(wire);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].data, "abc");

  for (const int cans : {4, 5, 8}) {
    // CAN is the same byte as the escape, 0x18. The ZCRCG left the frame open, so the run arrives
    // where escaped data could stand, and only its length tells a cancel from an escape.
    seen = DecodeAll(wire + std::string(static_cast<std::size_t>(cans), '\x18') + "\b\b\b");
    const bool cancelled = seen.back().kind == Kind::Cancel;
    EXPECT_EQ(cancelled, cans >= 5) << cans;
  }
  // Four in the middle of noise, then a header: not a cancel.
  seen = DecodeAll("\x18\x18\x18\x18xx" + HexHeader(Header::At(Frame::ZFIN, 0)));
  // The xx breaks the run before a fifth CAN, so the header is the only event.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].header.type, Frame::ZFIN);
}

}  // namespace
}  // namespace zarnok::zmodem
