/*
 * Collects typed keys one at a time, keeping a local string and its echo on the screen in step,
 * until Enter.
 */
#include "core/base/console_line.h"

#include "core/base/console_text.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"

namespace zarnok {

std::string ReadConsoleLine(Program& p) {
  std::string line;
  for (;;) {
    const std::string key = p.pf.keyboard.waitKey();
    if (key.empty() || IsExtendedKey(key)) continue;
    const char c = key[0];
    if (c == kCr) break;
    if (c == kBackspace || c == kEsc) {
      // Backspace makes one pass, because the loop condition is false for it; Esc repeats until
      // the line is empty and the break ends it.
      do {
        if (line.empty()) break;
        line.pop_back();
        EraseLastChar(p);
      } while (c == kEsc);
      continue;
    }
    if (static_cast<unsigned char>(c) < 32) continue;
    if (line.size() >= static_cast<std::size_t>(kMaxText)) {
      Beep(p);
      continue;
    }
    line.push_back(c);
    p.pf.screen.write(c);
  }
  PrintLine(p);
  return line;
}

}  // namespace zarnok
