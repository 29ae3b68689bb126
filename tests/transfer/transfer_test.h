// The whole program on the simulated machine, in its terminal loop, for the file commands.
#pragma once

#include <string>
#include <string_view>

#include "support/program_test.h"

namespace zarnok::testing {

class TransferTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }

  // Opens a prompt with `key` and answers it with `answer` and Enter.
  void Answer(std::string_view key, std::string_view answer) {
    sim.press(key);
    sim.type(answer);
    sim.press("Enter");
    Run();
  }
  // The row that shows exactly `text` (trailing blanks aside), or 0.
  int RowShowing(std::string_view text) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      if (Row(r) == text) return r;
    }
    return 0;
  }
  bool ShowsLine(std::string_view text) { return RowShowing(text) != 0; }
  // Every byte value, `n` bytes long.
  static std::string AllByteValues(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 256);
    return s;
  }
  static std::string TextLines(int lines, std::string_view prefix = "line ") {
    std::string s;
    for (int i = 1; i <= lines; ++i) s += std::string(prefix) + std::to_string(i) + "\r\n";
    return s;
  }
};

}  // namespace zarnok::testing
