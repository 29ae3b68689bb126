// A text, binary or paced transmission while the remote sends anything at all: XOFF and XON in
// any order and split anywhere, the paced prompt or not, noise and silences, and now and then a
// key (Alt-T, Alt-O, Space, End). Once the remote is quiet, Alt-O and Alt-T always end it (at
// worst after one Alt-T for each line of a paced transmission's last record), and nothing went
// down the line but the file's own bytes, in order (a paced line's end aside).
//
// Input: [mode][pace][length, two bytes][the file's bytes][pieces of [pause][length][bytes] from
// the remote; a pause byte of 255 presses a key instead].
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/program_harness.h"

namespace {

using namespace zarnok;
using zarnok::fuzz::Check;

// The bytes that carry the file's text: line ends, the pace's blanks, fill and flow control aside.
std::string Carried(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c != ' ' && c != kCr && c != kLf && c != '\0' && c != kXon && c != kXoff) out.push_back(c);
  }
  return out;
}

bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto mode = static_cast<std::uint8_t>(input[0]) % 4;
  const auto pace = static_cast<std::uint8_t>(input[1]);
  const std::size_t length = (static_cast<std::uint8_t>(input[2]) | static_cast<std::uint8_t>(input[3]) << 8) % 2048;
  input.remove_prefix(4);
  const std::string file(input.substr(0, length));
  input.remove_prefix(file.size());

  // Text, binary, paced by a pause of 1-3 s after each line, paced by a prompt character.
  std::string option;
  if (mode == 1) option = "=b";
  if (mode == 2) option = "=p" + std::to_string(1 + pace % 3);
  if (mode == 3) option = std::string("=p") + static_cast<char>('!' + pace % 94);

  zarnok::fuzz::RunningProgram run;
  run.writeFile("OUT.TXT", file);
  run.sim.com1().clearWritten();
  run.press("Alt-T");
  run.sim.type("out.txt" + option);
  run.sim.press("Enter");  // the transmission starts as the remote's bytes are on their way
  zarnok::fuzz::ScheduleRemote(run.sim, input, {"Alt-T", "Alt-O", "Space", "End"});
  run.run();
  run.checkScreen();
  // Alt-O releases an XOFF, Alt-T ends the transmission; in the last record of a paced one a
  // key at a line's wait only ends that wait, so it takes at most one key per line.
  run.press("Alt-O");
  for (int key = 0; key <= 128 && run.st().TransmitActive; ++key) run.press("Alt-T");
  Check(!run.st().TransmitActive);
  run.checkScreen();

  const std::string_view command = "\x0E" "T 0\r";
  const std::string& written = run.sim.com1().written();
  Check(written.substr(0, command.size()) == command);
  Check(IsSubsequence(Carried(std::string_view(written).substr(command.size())), Carried(file)));
  return 0;
}
