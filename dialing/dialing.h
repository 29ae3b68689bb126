// Placing a call: a directory entry with its own line settings, or a typed number with the
// default ones.
#pragma once

#include <string>
#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Writes ModemDialCommand, LastNumber and a carriage return to the serial port.
void SendDialCommand(Program& p);

// Dials entry n (1-60) of the open directory: the entry's line settings become current, the port
// is reopened with them, the dial string goes out, the directory file is closed and a running
// capture gets its file back. UsePlusNumber and UseMinusNumber put the long-distance numbers in
// front. Afterwards the terminal loop shows what the modem answers.
void DialEntry(Program& p, int n);

// Dials a typed number with the default line settings; a leading "+" or "-" puts that
// long-distance number in front of it instead.
void DialTypedNumber(Program& p, std::string_view text);

// After an entry's parameters were refused the port stays closed; before the terminal runs
// again it is opened with the settings it had before that entry was tried.
void EnsurePortOpenAfterRefusedEntry(Program& p);

}  // namespace zarnok
