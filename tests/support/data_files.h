// The program's data files as bytes, for tests that prepare or check them.
#pragma once

#include <map>
#include <string>

#include "config/defaults.h"

namespace zarnok::testing {

// A defaults file with the built-in labels and values, some values replaced (item -> value).
inline std::string DefaultsFile(const std::map<int, std::string>& values = {}) {
  std::string f = "\"INITIALIII\"\r\n";
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    auto it = values.find(i);
    const std::string value = it != values.end() ? it->second : std::string(kBuiltInDefaults[i].value);
    f += "\"" + std::string(kBuiltInDefaults[i].label) + "\",\"" + value + "\"\r\n";
  }
  return f + "\"INITIALIII\"\r\n\x1A";
}

// One record of the key file: the text space-filled to 126 bytes, the length in two bytes.
inline std::string KeyRecordBytes(const std::string& text, int length) {
  std::string r = text;
  r.resize(126, ' ');
  r.push_back(static_cast<char>(length & 0xFF));
  r.push_back(static_cast<char>((length >> 8) & 0xFF));
  return r;
}

inline std::string KeyFileHeaderBytes() {
  std::string h = "INITIALIII";
  h.resize(128, ' ');
  return h;
}

// A whole key file with texts in some slots (slot -> text).
inline std::string KeyFileBytes(const std::map<int, std::string>& texts = {}) {
  std::string file = KeyFileHeaderBytes();
  for (int slot = 1; slot <= 40; ++slot) {
    auto it = texts.find(slot);
    file += it == texts.end() ? KeyRecordBytes("", 0)
                              : KeyRecordBytes(it->second, static_cast<int>(it->second.size()));
  }
  return file;
}

}  // namespace zarnok::testing
