// The XMODEM send reading any answers at all from the receiver (ACK, NAK and CAN alone or with
// line ends, noise, silences of some seconds), and now and then the cancel key. It always ends,
// and the line carries only the file's blocks, each the one before again or the next, the end
// marker only after the last block, and the cancel.
//
// Input: two bytes for the file's length (up to 1023), then pieces of [pause][length][bytes]
// from the receiver; a pause byte of 255 presses Alt-T instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/program_harness.h"

namespace {

using namespace zarnok;
using zarnok::fuzz::Check;

std::string Block(long n, std::string data) {
  data.resize(128, '\0');
  unsigned sum = 0;
  for (const char c : data) sum += static_cast<std::uint8_t>(c);
  std::string b;
  b += kSoh;
  b += static_cast<char>(n & 0xFF);
  b += static_cast<char>(0xFF - (n & 0xFF));
  b += data;
  b += static_cast<char>(sum & 0xFF);
  return b;
}

// What the send wrote after its modem command, element by element.
void CheckLine(std::string_view written, const std::string& file) {
  std::vector<std::string> blocks;
  for (std::size_t at = 0; at < file.size() || blocks.empty(); at += 128) {
    blocks.push_back(Block(static_cast<long>(blocks.size() + 1), file.substr(std::min(at, file.size()), 128)));
  }
  const std::string_view command = "\x0E" "T 0\r";
  Check(written.substr(0, command.size()) == command);
  written.remove_prefix(command.size());
  std::size_t last = 0;  // the last block sent, from 1
  bool ended = false;    // the end marker went out
  while (!written.empty()) {
    const char c = written[0];
    if (c == kSoh) {
      Check(!ended);
      const bool again = last > 0 && written.substr(0, 132) == blocks[last - 1];
      const bool next = last < blocks.size() && written.substr(0, 132) == blocks[last];
      Check(again || next);
      if (next && !again) ++last;
      written.remove_prefix(132);
    } else if (c == kEot) {
      Check(last == blocks.size());
      ended = true;
      written.remove_prefix(1);
    } else if (c == kCan) {
      // The cancel (CANs and backspaces) ends the send; the terminal's flow control may follow.
      for (const char rest : written.substr(1)) Check(rest == kCan || rest == kBackspace || rest == kXon || rest == kXoff);
      return;
    } else {
      Check(c == kXon || c == kXoff);
      written.remove_prefix(1);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t length = (static_cast<std::uint8_t>(input[0]) | static_cast<std::uint8_t>(input[1]) << 8) % 1024;
  std::string file(length, '\0');
  for (std::size_t i = 0; i < length; ++i) file[i] = static_cast<char>((i * 37 + length) & 0xFF);

  zarnok::fuzz::RunningProgram run;
  run.writeFile("OUT.BIN", file);
  run.sim.com1().clearWritten();
  run.press("Alt-T");
  run.sim.type("out.bin=x");
  run.sim.press("Enter");  // the send starts as the receiver's answers are on their way
  zarnok::fuzz::ScheduleRemote(run.sim, input.substr(2), {"Alt-T"});
  run.run();
  Check(!run.st().TransmitActive);
  run.checkScreen();
  CheckLine(run.sim.com1().written(), file);
  return 0;
}
