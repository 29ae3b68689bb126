/*
 * Draws the macro fields on row 25 from AltMacros, placing the cursor for each field itself, so it
 * can be called with the cursor anywhere.
 */
#include "core/base/macro_line.h"

#include "core/base/console_text.h"

namespace zarnok {

void ShowMacroLine(Program& p) {
  auto& screen = p.pf.screen;
  for (int i = 1; i <= 10; ++i) {
    screen.locate(25, 1 + 8 * (i - 1));
    SetNormalColors(p);
    // The remainder makes field 10 show the digit 0.
    screen.write(static_cast<char>('0' + i % 10));
    SetReverseColors(p);
    const std::string& macro = p.st.AltMacros[i];
    for (size_t pos = 0; pos < 7; ++pos) {
      // Field 10 starts at column 73 and its text at 74, so it has room for six characters, not
      // seven.
      if (screen.col() == 80) break;
      if (pos >= macro.size()) {
        screen.write(' ');
        continue;
      }
      const unsigned char c = static_cast<unsigned char>(macro[pos]);
      if (c >= 32) {
        screen.write(static_cast<char>(c));
      } else if (c == kCr) {
        screen.write(p.st.CrSubstitute.empty() ? std::string_view(" ") : std::string_view(p.st.CrSubstitute).substr(0, 1));
      } else {
        screen.setColors(p.st.HighlightColor, p.st.ForegroundColor & 7);
        screen.write(static_cast<char>(c + 64));
        SetReverseColors(p);
      }
    }
  }
  SetNormalColors(p);
}

}  // namespace zarnok
