#include "config/key_record.h"

#include <algorithm>
#include <cstdint>

#include "core/base/shared_state.h"

namespace zarnok {

KeyRecord KeyRecord::Decode(std::string_view record) {
  KeyRecord r;
  std::string bytes(record.substr(0, kKeyRecordSize));
  bytes.resize(kKeyRecordSize, '\0');
  r.KeyText = bytes.substr(0, kKeyTextWidth);
  const auto lo = static_cast<unsigned char>(bytes[126]);
  const auto hi = static_cast<unsigned char>(bytes[127]);
  r.KeyLength = static_cast<std::int16_t>(lo | (hi << 8));
  return r;
}

std::string KeyRecord::Encode() const {
  std::string bytes = KeyText.substr(0, kKeyTextWidth);
  bytes.resize(kKeyTextWidth, ' ');
  const auto len = static_cast<std::uint16_t>(static_cast<std::int16_t>(KeyLength));
  bytes.push_back(static_cast<char>(len & 0xFF));
  bytes.push_back(static_cast<char>(len >> 8));
  return bytes;
}

KeyRecord KeyRecord::ForText(std::string_view text) {
  KeyRecord r;
  r.KeyText = std::string(text.substr(0, kKeyTextWidth));
  r.KeyLength = static_cast<int>(r.KeyText.size());
  return r;
}

std::string KeyRecord::Text() const {
  if (!HasText()) return {};
  return KeyText.substr(0, static_cast<std::size_t>(std::min(KeyLength, kKeyTextWidth)));
}

std::string KeyFileHeaderRecord() {
  std::string header(FileMarker);
  header.resize(kKeyRecordSize, ' ');
  return header;
}

bool IsKeyFileHeader(std::string_view record) { return record.substr(0, FileMarker.size()) == FileMarker; }

}  // namespace zarnok
