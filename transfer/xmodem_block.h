// The XMODEM block on the wire and how a receiver judges the bytes it gathered for one, and how
// a sender reads the receiver's answers. Pure functions over bytes, shared by both directions and
// the fuzz target.
//
// A block is 132 bytes: SOH, the block number (modulo 256), its complement (255 minus it), 128
// data bytes, and the checksum (the sum of the data bytes modulo 256).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnok {

inline constexpr std::size_t kXmodemData = 128;
inline constexpr std::size_t kXmodemBlock = 132;

// A cancel on the wire: eight CAN and eight backspaces. Senders and receivers (lrzsz's among
// them) take two CAN in a row as a cancel, so that one damaged byte cannot end a transfer; the
// backspaces rub the CANs out for a remote that reads the line as text.
inline constexpr std::string_view kXmodemCancel = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b";

// The sum of the bytes modulo 256.
std::uint8_t XmodemChecksum(std::string_view data);
// The 132 bytes of block `number` (taken modulo 256) around 128 data bytes.
std::string XmodemBlock(long number, std::string_view data);

// What a receiver makes of the bytes gathered for a block, in the order the checks are made.
enum class BlockVerdict {
  Good,             // the expected block: its data are to be written
  Duplicate,        // a sound copy of the block before the expected one (its ACK was lost)
  EndOfFile,        // the single byte EOT
  Cancelled,        // CAN alone, or a sender's cancel: CANs, then nothing but CANs and backspaces
  Empty,            // nothing arrived
  Long,             // more than 132 bytes
  Short,            // any other length, or 131 bytes that are not a block that lost its SOH
  SohError,         // bytes 1, 2 and 3 have a bit in common
  NumberError,      // neither the expected number nor the one before
  ComplementError,  // the complement does not match the expected number
  ChecksumError,    // the data do not sum to the checksum
};

struct JudgedBlock {
  BlockVerdict verdict = BlockVerdict::Empty;
  std::string_view data;  // the 128 data bytes of a Good block (a view into the gathered bytes)
};

// Judges `gathered` against the expected block number (0-255).
//
// 132 bytes hold the fields where a block has them. A copy of the previous block counts as a
// duplicate only when its complement and checksum are right as well: bytes that slipped by one
// can put the previous number where the number belongs, and acknowledging them would lose the
// block. 131 bytes are taken only when they are exactly a block that lost its SOH: the expected
// number first, its complement second, the checksum of the 128 bytes after them last.
JudgedBlock JudgeBlock(std::string_view gathered, std::uint8_t expected);

// What a receiver answered, as a sender reads it.
enum class Answer { None, Ack, Nak, Can };

// The first answer in bytes read from the line: what comes before it that is not an answer is
// noise. `endsLine` says a carriage return or line feed follows it directly (a receiver that
// acknowledges a duplicate block does that, and then asks for the next block with a NAK);
// `nakAfter` says a NAK comes somewhere after it in the same bytes.
struct ScannedAnswer {
  Answer answer = Answer::None;
  bool endsLine = false;
  bool nakAfter = false;
  bool leadingLineEnd = false;  // the bytes start with a carriage return or line feed
};
ScannedAnswer ScanAnswer(std::string_view bytes);

}  // namespace zarnok
