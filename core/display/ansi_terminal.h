// The ANSI display mode in the terminal loop: received text through the ANSI display, its
// replies down the line, its tunes to the speaker.
#pragma once

#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Shows one chunk (after stripping, line feeds kept).
void AnsiShowChunk(Program& p, std::string_view chunk);

// Whether received text is read as ANSI now: with --ansi, or with neither --ansi nor --pcjr
// while the port in use (the open one, else the one the settings name) is a line that tells
// the remote it is an ANSI terminal, as the built-in modem does.
bool AnsiDisplayInForce(Program& p);
// The same for a line: true when it tells the remote it is an ANSI terminal.
bool LineAsksForAnsi(SerialDevice& line);

}  // namespace zarnok
