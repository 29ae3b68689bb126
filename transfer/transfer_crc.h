// The two checks the transfer protocols put behind their data: CRC-16/CCITT (polynomial 0x1021,
// starting at 0, as XMODEM-CRC, YMODEM and ZMODEM's 16-bit frames use it) and CRC-32 (the
// reflected polynomial 0xEDB88320 of Ethernet, as ZMODEM's 32-bit frames use it).
#pragma once

#include <cstdint>
#include <string_view>

namespace zarnok {

// The CRC-16 register after `bytes` have gone through it (start with 0).
std::uint16_t Crc16Update(std::uint16_t crc, std::string_view bytes);
std::uint16_t Crc16Byte(std::uint16_t crc, std::uint8_t byte);
inline std::uint16_t Crc16(std::string_view bytes) { return Crc16Update(0, bytes); }

// The CRC-32 register after `bytes` (start with kCrc32Start; the check of a message is the
// complement of the register at its end).
inline constexpr std::uint32_t kCrc32Start = 0xFFFFFFFFu;
std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes);
std::uint32_t Crc32Byte(std::uint32_t crc, std::uint8_t byte);
inline std::uint32_t Crc32(std::string_view bytes) { return ~Crc32Update(kCrc32Start, bytes); }
// The register left by a message followed by its own check (low byte first): always this.
inline constexpr std::uint32_t kCrc32Residue = 0xDEBB20E3u;

}  // namespace zarnok
