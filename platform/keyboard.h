// The keyboard as the program sees it: key texts, as the PC reported them.
//
// A key text is empty (nothing typed), one character, or two bytes: 0 followed by the scan
// code of an extended key (function keys, Alt and Ctrl combinations, cursor keys).
#pragma once

#include <string>

namespace zarnok {

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Returns at once: "" when no key is waiting.
  virtual std::string poll() = 0;
  // Blocks until a key is typed and returns it.
  virtual std::string waitKey() = 0;
  // True when a key is waiting (poll would return it).
  virtual bool keyWaiting() = 0;
};

inline bool IsExtendedKey(const std::string& key) { return key.size() == 2 && key[0] == '\0'; }
inline int ScanCodeOf(const std::string& key) {
  return IsExtendedKey(key) ? static_cast<unsigned char>(key[1]) : 0;
}
inline std::string ExtendedKey(int scan_code) {
  return std::string(1, '\0') + static_cast<char>(scan_code);
}

}  // namespace zarnok
