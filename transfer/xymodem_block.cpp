/*
 * Builds outgoing blocks and judges incoming ones, using the same size and check arithmetic for
 * both. The check covers the data and its fill but not the three header bytes, so the block number
 * is guarded only by its complement. Nothing is kept between calls: the caller supplies the
 * expected number and acts on the verdict.
 */
#include "transfer/xymodem_block.h"

#include "transfer/transfer_crc.h"

namespace zarnok::xymodem {

namespace {

// Keeps the low eight bits of the total: two bytes of 0xFF add up to 510 and give 0xFE.
std::uint8_t Sum(std::string_view data) {
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<std::uint8_t>(c);
  return static_cast<std::uint8_t>(sum);
}

bool CheckMatches(std::string_view data, std::string_view check_bytes, Check check) {
  if (check == Check::Checksum) return Sum(data) == static_cast<std::uint8_t>(check_bytes[0]);
  const std::uint16_t crc = Crc16(data);
  return static_cast<std::uint8_t>(crc >> 8) == static_cast<std::uint8_t>(check_bytes[0]) &&
         static_cast<std::uint8_t>(crc) == static_cast<std::uint8_t>(check_bytes[1]);
}

}  // namespace

std::size_t DataSizeOf(char first) {
  if (first == kSoh) return kShortData;
  if (first == kStx) return kLongData;
  return 0;
}

std::string Block(unsigned number, std::string_view data, std::size_t size, Check check, char fill) {
  const auto n = static_cast<std::uint8_t>(number & 0xFF);
  std::string block;
  block.reserve(BlockSize(size, check));
  block += size == kLongData ? kStx : kSoh;
  block += static_cast<char>(n);
  block += static_cast<char>(0xFF - n);
  block.append(data.substr(0, size));
  block.resize(3 + size, fill);
  // A view into the block's own buffer, so the check must be computed before the block grows.
  const std::string_view body = std::string_view(block).substr(3);
  if (check == Check::Checksum) {
    block += static_cast<char>(Sum(body));
  } else {
    const std::uint16_t crc = Crc16(body);
    block += static_cast<char>(crc >> 8);
    block += static_cast<char>(crc & 0xFF);
  }
  return block;
}

JudgedBlock JudgeBlock(std::string_view block, Check check, std::uint8_t expected) {
  using Verdict = JudgedBlock::Verdict;
  const std::size_t size = block.empty() ? 0 : DataSizeOf(block[0]);
  // Must precede the indexing below, which relies on this exact length: 133 bytes for 128 of data
  // with a CRC, 132 with the checksum.
  if (size == 0 || block.size() != BlockSize(size, check)) return {Verdict::Damaged, {}};
  const auto number = static_cast<std::uint8_t>(block[1]);
  const auto complement = static_cast<std::uint8_t>(block[2]);
  const std::string_view data = block.substr(3, size);
  if (complement != static_cast<std::uint8_t>(0xFF - number) || !CheckMatches(data, block.substr(3 + size), check)) {
    return {Verdict::Damaged, {}};
  }
  if (number == expected) return {Verdict::Good, data};
  // The cast wraps the number: when 0 is expected, the duplicate is 255, not -1.
  if (number == static_cast<std::uint8_t>(expected - 1)) return {Verdict::Duplicate, {}};
  return {Verdict::BadNumber, {}};
}

}  // namespace zarnok::xymodem
