// What the modem keeps between commands: the settings of the letter commands and the
// S-registers, and the wording of its results.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace zarnok {

struct ModemSettings {
  // Registers with a meaning here (the others are only kept).
  static constexpr int kEscapeChar = 2;      // '+'; above 127 no escape is recognised
  static constexpr int kTerminator = 3;      // CR: ends command lines and results
  static constexpr int kLineFeed = 4;        // LF in results
  static constexpr int kBackspace = 5;       // BS in command lines
  static constexpr int kConnectWait = 7;     // seconds to wait for a connection
  static constexpr int kGuardTime = 12;      // 1/50 s of silence around the escape

  bool echo = true;       // E
  bool verbose = true;    // V: words rather than digits
  bool quiet = false;     // Q: no results at all
  int result_set = 4;     // X
  int speaker_volume = 1; // L
  int speaker_mode = 1;   // M
  int carrier_mode = 1;   // &C
  int dtr_mode = 2;       // &D
  std::array<int, 256> s{};
  int selected_register = 0;

  ModemSettings() { reset(); }
  // The factory settings (ATZ, AT&F).
  void reset();

  char terminator() const { return static_cast<char>(s[kTerminator]); }
  char lineFeed() const { return static_cast<char>(s[kLineFeed]); }
  char backspace() const { return static_cast<char>(s[kBackspace]); }
};

enum class ModemResult { Ok, Connect, Ring, NoCarrier, Error, NoDialtone, Busy, NoAnswer };

// A result as the modem sends it: "CR LF word CR LF" in verbose form, "digits CR" in numeric
// form, "" while quiet. CONNECT carries the speed of the port (but not with X0); results the
// result set X does not have are reported as NO CARRIER.
std::string ResultText(ModemResult result, long speed, const ModemSettings& settings);
// A line of information (ATI, ATSn?), framed as verbose results are (numeric form: the text
// and CR LF).
std::string InfoText(std::string_view text, const ModemSettings& settings);

}  // namespace zarnok
