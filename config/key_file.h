// The function-key file "qorvid.key": 41 records of 128 bytes, a header and one record per key.
#pragma once

#include <string>
#include <string_view>

#include "core/program.h"

namespace zarnok {

inline constexpr int kKeyRecordSize = 128;
inline constexpr int kKeyTextWidth = 126;

// One record: the key's text, space-filled to 126 bytes, and its length (16-bit little-endian).
struct KeyRecord {
  std::string KeyText;  // the first KeyLength characters are the string
  int KeyLength = 0;

  static KeyRecord Decode(std::string_view record);
  std::string Encode() const;
  static KeyRecord ForText(std::string_view text);
};

// The header record: the marker, the rest spaces (length bytes included).
std::string KeyFileHeaderRecord();

// Start-up: reads the forty texts into FnKeyTexts on the capture channel, initialising the file
// when its header lacks the marker.
void LoadKeyFile(Program& p);
// Writes the header and forty empty records to the file open on `channel`.
void InitialiseKeyFile(Program& p, int channel);

}  // namespace zarnok
