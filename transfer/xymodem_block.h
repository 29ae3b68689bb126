// The blocks of XMODEM-CRC, XMODEM-1K, YMODEM and YMODEM-G: SOH for 128 data bytes or STX for
// 1024, the block number and its complement, the data, and a CRC-16 (high byte first) or, for
// a receiver that asked with NAK instead of "C", the one-byte checksum. Pure functions over
// bytes, shared by both directions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnok::xymodem {

inline constexpr char kSoh = 0x01;
inline constexpr char kStx = 0x02;
inline constexpr char kEot = 0x04;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr char kCan = 0x18;
inline constexpr char kCrcStart = 'C';       // the receiver asks for CRC-16 blocks
inline constexpr char kStreamingStart = 'G';  // YMODEM-G: the same, and no answer per block
inline constexpr char kFill = 0x1A;           // what fills the last block of a file

inline constexpr std::size_t kShortData = 128;
inline constexpr std::size_t kLongData = 1024;

enum class Check { Checksum, Crc16 };

// The bytes after the block's data: 1 for the checksum, 2 for the CRC.
inline std::size_t CheckSize(Check check) { return check == Check::Crc16 ? 2 : 1; }
// The whole block on the wire for `data_size` bytes of data.
inline std::size_t BlockSize(std::size_t data_size, Check check) { return 3 + data_size + CheckSize(check); }

// Block `number` (modulo 256) with `data` filled to `size` (128 or 1024) bytes with `fill`.
std::string Block(unsigned number, std::string_view data, std::size_t size, Check check, char fill = kFill);

// What a receiver makes of the bytes gathered for one block (the first of them SOH or STX,
// all of the block's length).
struct JudgedBlock {
  enum class Verdict {
    Good,       // the expected block
    Duplicate,  // a sound copy of the block before the expected one
    BadNumber,  // a sound block with any other number: the two ends are out of step
    Damaged,    // complement or check wrong
  };
  Verdict verdict = Verdict::Damaged;
  std::string_view data;  // of a Good block, within the gathered bytes
};
JudgedBlock JudgeBlock(std::string_view block, Check check, std::uint8_t expected);

// The data size a block's first byte announces (0 for anything but SOH and STX).
std::size_t DataSizeOf(char first);

}  // namespace zarnok::xymodem
