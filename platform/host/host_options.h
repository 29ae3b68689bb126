// The command line: which host line stands behind COM1 and COM2, the printer, the drive folders.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/disk.h"
#include "platform/key_names.h"

namespace zarnok {

// The built-in modem's options.
struct HostModemOptions {
  std::string phonebook;    // "" for kDefaultPhonebook in the working folder, when it is there
  bool pace = false;        // received bytes at the line's speed
  std::string known_hosts;  // the host keys of SSH calls; "" for ~/.ssh/known_hosts
  // Where the modem's notes go (the --log file); set by the platform, not the command line.
  std::function<void(const std::string&)> log;
};
inline constexpr const char* kDefaultPhonebook = "qorvid.pbk";

// How received text is read: by the line in use (ANSI on the built-in modem, the PC Jr's
// escape sequences on any other), or one of them whatever the line (--ansi, --pcjr).
enum class DisplayChoice { ByLine, Ansi, PcJr };

struct HostOptions {
  std::string com1 = "modem";     // a serial spec, see SerialSpecHelp()
  std::string com2 = "none";
  std::string lpt1;               // "" no printer; "|COMMAND" pipe; otherwise a file appended to
  std::string log;                // "" no log; otherwise every platform error is appended there
  DisplayChoice display = DisplayChoice::ByLine;  // the last of --ansi and --pcjr
  bool autoZmodem = true;         // a ZMODEM sender's start in received text starts a receive
  std::string sound;              // "" ALSA when it opens, else the bell; see ValidSoundMode()
  int esc_delay_ms = -1;          // --esc-delay; -1: ESCDELAY from the environment, else the default
  DriveMap drives;
  HostModemOptions modem;
};

enum class CommandLineAction { Run, Help, Version, Error };

struct CommandLineResult {
  CommandLineAction action = CommandLineAction::Run;
  HostOptions options;
  std::string message;  // the error for Error; the text to print for Help and Version
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

// How long a lone Esc waits for the key that makes it Alt: --esc-delay, else the environment's
// ESCDELAY (milliseconds, as ncurses reads it; `escdelay_env` may be null; a value that is not
// a number is passed over), else the key decoder's default.
Nanos EscDelayFor(const HostOptions& options, const char* escdelay_env);

// Checks a serial spec ("modem", "/dev/ttyS0", "pty", "pty:LINK", "exec:CMD", "tcp:HOST:PORT",
// "loopback", "none"); on failure says why.
bool ValidSerialSpec(const std::string& spec, std::string* why);

// The key table of --help: the PC key, then at one column what to press, wrapped to 80 columns.
std::string KeyHelpTable(const std::vector<KeyHelpLine>& keys);

}  // namespace zarnok
