// Redial while the modem answers anything at all: its answers split anywhere, with bit 7 set
// (mark parity), noise, long silences, any connect prompt (an empty one too), any redial delay
// and speed; now and then a key. A key always ends it; it ends connected only when the connect
// prompt came; and the line gets only the dial command, and the two carriage returns that stop a
// dialing modem (then what is typed in the terminal).
//
// Input: [speed][redial delay][prompt length][prompt...][pieces of [pause][length][bytes] from
// the modem; a pause byte of 255 presses a key instead].
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/program_harness.h"

namespace {

using namespace zarnok;
using zarnok::fuzz::Check;

std::string Seven(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = static_cast<char>(c & 0x7F);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const char* const kSpeeds[] = {"300", "1200", "2400", "9600", "110", "19200"};
  const std::string speed = kSpeeds[static_cast<std::uint8_t>(input[0]) % 6];
  const int delay = static_cast<std::uint8_t>(input[1]) % 41;
  const std::size_t prompt_length = static_cast<std::uint8_t>(input[2]) % 9;
  input.remove_prefix(3);
  const std::string prompt(input.substr(0, prompt_length));
  input.remove_prefix(prompt.size());

  zarnok::fuzz::RunningProgram run;
  auto& st = run.st();
  st.ModemDialCommand = "ATDT";
  st.LastNumber = "555";
  st.LastDialedName = "THE BOARD";
  st.BaudRate = speed;
  st.RedialDelay = delay;
  st.ConnectPrompt = prompt;
  run.sim.com1().clearWritten();
  const Nanos start = run.sim.now();
  run.sim.press("Alt-Q");
  Nanos last = 0;
  const std::string sent = zarnok::fuzz::ScheduleRemote(run.sim, input, {"Enter", "x", "End"}, &last);
  run.sim.press("Space", last + 3 * kNanosPerSecond);  // a key always comes, once the modem is quiet
  run.run();
  run.checkScreen();
  // A redial always has a deadline ahead: the program waits for nothing only once it has ended.
  Check(run.sim.now() - start < 3000 * kNanosPerSecond);
  const bool connected = st.ConnectTime != "--";
  if (connected) Check(Seven(sent).find(prompt) != std::string::npos);

  // The dial command again and again, then the carriage returns of a redial that was stopped.
  std::string_view written = run.sim.com1().written();
  const std::string_view dial = "ATDT555\r";
  Check(written.substr(0, dial.size()) == dial);
  while (written.substr(0, dial.size()) == dial) written.remove_prefix(dial.size());
  if (!connected && written.substr(0, 2) == "\r\r") written.remove_prefix(2);
  // Keys that came after the redial had ended were typed in the terminal.
  for (const char c : written) Check(c == kXon || c == kXoff || c == kCr || c == 'x' || c == ' ');
  return 0;
}
