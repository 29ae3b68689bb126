// The modem's command language: Hayes AT command lines ("ATE0V1", "ATS7=45", "ATDT host:port",
// "A/") and the PCjr internal modem's commands (the byte 14, a letter and its argument, CR),
// gathered from the bytes the program writes in command state and parsed into commands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

// The byte that starts a PCjr command (Ctrl-N).
inline constexpr char kPcjrIntroducer = 14;

struct ModemCommand {
  enum class Kind {
    Dial,            // text: the dial string (a leading T or P and spaces taken off)
    Echo,            // E0/E1
    Hangup,          // H0 (H1, off hook, does nothing here)
    Identify,        // I0
    SpeakerVolume,   // L0-L3 (no speaker: kept only)
    SpeakerMode,     // M0-M3 (the same)
    Online,          // O: back to the call in progress
    Quiet,           // Q0/Q1
    SetRegister,     // Sn=v
    QueryRegister,   // Sn?
    SelectRegister,  // Sn
    Verbose,         // V0/V1
    ResultSet,       // X0-X4
    Reset,           // Z: settings back, call ended
    FactorySettings, // &F: settings back
    CarrierMode,     // &C0/&C1 (kept only)
    DtrMode,         // &D0-&D3 (kept only: dropping DTR always ends a call here)
    // The PCjr internal modem's commands:
    PcjrFormat,      // F 3, F 4: 7 or 8 data bits
    PcjrTone,        // T 0
  };
  Kind kind;
  int value = 0;     // the number after the letter; the register for the S commands
  int setting = 0;   // the value of Sn=v
  std::string text;  // the dial string
  bool operator==(const ModemCommand&) const = default;
};

struct ParsedCommandLine {
  bool ok = false;
  std::vector<ModemCommand> commands;
};

// The text of an AT line after "AT" (spaces between commands are ignored).
ParsedCommandLine ParseAtCommandLine(std::string_view body);
// The text of a PCjr command after the byte 14: "D 5551234", "F 3", "F 4", "T 0", "H".
ParsedCommandLine ParsePcjrCommand(std::string_view body);

// The PCjr commands the modem takes during a call: the ones the program itself sends then
// ("T 0" before a transmission, "F 3" and "F 4" when the parameters change), which change
// nothing on a network call. Any other line is data there.
bool IsCallCommand(const ModemCommand& cmd);
// Whether `body`, the text after the byte 14 so far, can still become such a command.
bool CouldBeCallCommand(std::string_view body);

// Gathers command lines from the bytes written to the modem in command state, one byte at a
// time, with what the modem echoes: "AT" starts a line (any case; what comes before "A" is
// ignored), the command-line terminator (S3, CR) ends it, backspace (S5) takes a character back;
// "A/" repeats the last line at once; the byte 14 starts a PCjr command, which ends at the
// terminator too. XON and XOFF are taken as flow control and neither kept nor echoed.
class CommandLineReader {
 public:
  // A line longer than this is an error when it ends.
  static constexpr std::size_t kMaxLine = 255;

  enum class Event { None, AtLine, PcjrLine, Repeat };

  // Takes one byte; `echo` receives what to echo (when echo is on). Returns what the byte ended.
  Event feed(char c, char terminator, char backspace, std::string* echo);
  // The line just ended (after "AT" or after the byte 14); "" for a line that was too long,
  // with tooLong() true.
  const std::string& line() const { return line_; }
  bool tooLong() const { return too_long_; }
  // Forgets a line being gathered.
  void reset();

 private:
  enum class Stage { Idle, SawA, AtLine, PcjrLine };
  Stage stage_ = Stage::Idle;
  std::string line_;
  bool too_long_ = false;
};

}  // namespace zarnok
