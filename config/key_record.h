// One 128-byte record of the function-key file "qorvid.key": the key's text and its length.
#pragma once

#include <string>
#include <string_view>

namespace zarnok {

inline constexpr int kKeyRecordSize = 128;
inline constexpr int kKeyTextWidth = 126;

// The text, space-filled to 126 bytes, and its length (16-bit little-endian).
struct KeyRecord {
  std::string KeyText;  // the first KeyLength characters are the string
  int KeyLength = 0;

  // Any bytes at all: a short record reads as if filled with zero bytes.
  static KeyRecord Decode(std::string_view record);
  // Exactly 128 bytes.
  std::string Encode() const;
  static KeyRecord ForText(std::string_view text);

  // A stored length above 0 gives a text; a length of 0, or a negative one in a damaged file,
  // gives none.
  bool HasText() const { return KeyLength > 0; }
  // The first KeyLength characters, at most the whole 126-character field.
  std::string Text() const;
};

// The header record: the marker, the rest spaces (length bytes included).
std::string KeyFileHeaderRecord();
// A header record is valid when it begins with the marker.
bool IsKeyFileHeader(std::string_view record);

}  // namespace zarnok
