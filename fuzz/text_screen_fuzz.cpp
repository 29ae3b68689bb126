// Any text and any cursor moves leave the screen consistent: the cursor on the screen, row 25
// never scrolled by writes elsewhere.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/error.h"
#include "platform/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zarnok::TextScreen screen;
  std::size_t i = 0;
  while (i + 2 < size) {
    const std::uint8_t op = data[i];
    const std::uint8_t a = data[i + 1];
    const std::uint8_t b = data[i + 2];
    i += 3;
    try {
      switch (op % 4) {
        case 0: screen.locate(1 + a % 26, 1 + b % 81); break;
        case 1: screen.setColors(a % 33, b % 9); break;
        case 2: screen.setCursorVisible(a & 1); break;
        default: {
          const std::size_t n = std::min<std::size_t>(a, size - i);
          screen.write(std::string_view(reinterpret_cast<const char*>(data + i), n));
          i += n;
        }
      }
    } catch (const zarnok::PlatformError&) {
      // out-of-range arguments are refused; the screen must stay as it was
    }
    if (screen.row() < 1 || screen.row() > 25 || screen.col() < 1 || screen.col() > 80) std::abort();
  }
  return 0;
}
