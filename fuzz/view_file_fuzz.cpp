// Viewing a file (Alt-V) of any bytes at all: long lines, control characters, end-of-file bytes,
// no line ends; other keys pressed between the pages. Space after Space always brings the end
// message, and the cursor stays on the screen.
//
// Input: [count][count keys, each chosen from a few][the file's bytes].
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/program_harness.h"

using zarnok::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t keys = static_cast<std::uint8_t>(input[0]) % 8;
  input.remove_prefix(1);
  const std::string_view chosen = input.substr(0, keys);
  input.remove_prefix(chosen.size());

  zarnok::fuzz::RunningProgram run;
  run.writeFile("IN.TXT", input);
  run.press("Alt-V");
  run.answer("in.txt");
  static const char* const kKeys[] = {"Space", "x", "Enter", "F1", "Home", "Alt-R", "Esc"};
  for (const char c : chosen) run.press(kKeys[static_cast<std::uint8_t>(c) % 7]);
  run.checkScreen();
  // A page takes 20 screen lines, and a line of the file at least one: more Spaces than pages.
  for (std::size_t page = 0; page < input.size() / 20 + 3 && !run.screenShows("===END OF FILE B:IN.TXT ==="); ++page) {
    run.press("Space");
    run.checkScreen();
  }
  Check(run.screenShows("===END OF FILE B:IN.TXT ==="));
  return 0;
}
