// The command line: which host line stands behind COM1 and COM2, the printer, the drive folders.
#pragma once

#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/key_names.h"

namespace zarnok {

struct HostOptions {
  std::string com1 = "loopback";  // a serial spec, see SerialSpecHelp()
  std::string com2 = "none";
  std::string lpt1;               // "" no printer; "|COMMAND" pipe; otherwise a file appended to
  std::string log;                // "" no log; otherwise every platform error is appended there
  std::string sound;              // "" ALSA when it opens, else the bell; see ValidSoundMode()
  DriveMap drives;
};

enum class CommandLineAction { Run, Help, Version, Error };

struct CommandLineResult {
  CommandLineAction action = CommandLineAction::Run;
  HostOptions options;
  std::string message;  // the error for Error; the text to print for Help and Version
};

CommandLineResult ParseCommandLine(const std::vector<std::string>& args);

// Checks a serial spec ("/dev/ttyS0", "pty", "pty:LINK", "exec:CMD", "tcp:HOST:PORT",
// "loopback", "none"); on failure says why.
bool ValidSerialSpec(const std::string& spec, std::string* why);

// The key table of --help: the PC key, then at one column what to press, wrapped to 80 columns.
std::string KeyHelpTable(const std::vector<KeyHelpLine>& keys);

}  // namespace zarnok
