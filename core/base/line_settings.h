// The serial line's settings: the open string built from them, the modem's format command for
// it, reopening the port with it, and the default line settings made current again.
#pragma once

#include <string>
#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// CommPort + BaudRate + "," + Parity + "," + DataBits + "," + StopBits + CommInit.
std::string BuildComOpenString(std::string_view port, std::string_view baud, std::string_view parity,
                               std::string_view data_bits, std::string_view stop_bits, std::string_view init);
// The same from the shared state's parts.
std::string BuildComOpenString(const SharedState& st);

// The modem's data-format command for an open string: code 14, "F 3" or "F 4", CR when the
// 12th character is 7 or 8; otherwise empty.
std::string FormatCommandFor(std::string_view open_string);

// Sends the format command on the old settings, closes the port and opens it with ComOpenString.
void ReopenSerialPort(Program& p);

// Makes the default line settings current: the open string, echo, messages, the strip pairs
// and the pacing the defaults gave.
void ApplyDefaultLineSettings(Program& p);

}  // namespace zarnok
