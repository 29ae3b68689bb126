// A defaults file whose 29 values are anything at all (numbers out of every range, texts where
// numbers belong, control characters, values at the 255-character limit) is applied at start-up
// and again by the defaults editor, kept and reopening the port with them. The program never
// meets a non-recoverable error: it reaches the terminal with colours on the screen's scale and
// a port that is open, or ends with the message for a serial port that is not there.
//
// Input: the values, separated by byte 255 (the file's quotes and end-of-file byte left out).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/defaults.h"
#include "fuzz/program_harness.h"

namespace {

using namespace zarnok;
using zarnok::fuzz::Check;

std::string DefaultsFile(std::string_view input) {
  std::string file = "\"INITIALIII\"\r\n";
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    std::string value(kBuiltInDefaults[i].value);
    if (!input.empty()) {
      const std::size_t end = std::min(input.find('\xFF'), input.size());
      value.clear();
      for (const char c : input.substr(0, end)) {
        if (c != '"' && c != kEndOfFile) value.push_back(c);
      }
      input.remove_prefix(std::min(end + 1, input.size()));
    }
    file += "\"" + std::string(kBuiltInDefaults[i].label) + "\",\"" + value + "\"\r\n";
  }
  return file + "\"INITIALIII\"\r\n\x1A";
}

// The terminal runs, or the program has ended because the port named is not there.
bool CheckState(zarnok::fuzz::RunningProgram& run) {
  run.checkScreen();
  if (run.sim.ended()) {
    Check(run.screenShows("*** This program requires that you have a serial port."));
    return false;
  }
  const SharedState& st = run.st();
  Check(st.ForegroundColor >= 0 && st.ForegroundColor <= 31);
  Check(st.BackgroundColor >= 0 && st.BackgroundColor <= 7);
  Check(st.HighlightColor >= 0 && st.HighlightColor <= 31);
  Check(st.StripPairCount >= 0 && st.StripPairCount <= 3);
  Check(run.sim.platform().channels.isOpen(kSerialChannel));
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  zarnok::fuzz::RunningProgram run([&](zarnok::fuzz::RunningProgram& r) {
    r.writeFile("qorvid.def", DefaultsFile(input));
  });
  if (!CheckState(run)) return 0;
  // The editor shows the values, applies them, keeps them and reopens the port with them; a pass
  // the port refuses is ended and cancelled.
  run.press("Alt-F");
  run.press("Esc");
  run.press("Enter");
  run.press("y");  // the new values are ok
  run.press("y");  // and permanent
  if (!CheckState(run)) return 0;
  if (run.screenShows("*** Enter new values")) {
    run.press("Esc");
    run.press("Enter");
    run.press("n");
  }
  if (!CheckState(run)) return 0;
  run.press("Home");
  run.press("Alt-P");
  CheckState(run);
  return 0;
}
