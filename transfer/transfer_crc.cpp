#include "transfer/transfer_crc.h"

#include <array>

namespace zarnok {

namespace {

// One table per check, built once: a byte at a time through the table instead of bit by bit.
constexpr std::array<std::uint16_t, 256> MakeCrc16Table() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x1021 : crc << 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32Table() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    table[i] = crc;
  }
  return table;
}

constexpr auto kCrc16Table = MakeCrc16Table();
constexpr auto kCrc32Table = MakeCrc32Table();

}  // namespace

std::uint16_t Crc16Byte(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>((crc << 8) ^ kCrc16Table[((crc >> 8) ^ byte) & 0xFF]);
}

std::uint16_t Crc16Update(std::uint16_t crc, std::string_view bytes) {
  for (const char c : bytes) crc = Crc16Byte(crc, static_cast<std::uint8_t>(c));
  return crc;
}

std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t byte) { return (crc >> 8) ^ kCrc32Table[(crc ^ byte) & 0xFF]; }

std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes) {
  for (const char c : bytes) crc = Crc32Byte(crc, static_cast<std::uint8_t>(c));
  return crc;
}

}  // namespace zarnok
