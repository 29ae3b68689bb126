// ZMODEM, YMODEM, YMODEM-G, XMODEM-CRC and XMODEM-1K on the program's screen and line: the
// engines of transfer/, with their report on row 25 and in the terminal area, the capture
// channel lent for a received file and channel 3 for a sent one, the cancel keys, and the
// error rules' points (a line fault goes on in the transfer, a full disk cancels it).
//
// A transfer starts only on a line that carries every byte unchanged; through the built-in
// modem that means telnet BINARY both ways.
#pragma once

#include <string>
#include <vector>

#include "core/base/program.h"
#include "transfer/transfer_engine.h"

namespace zarnok {

// The protocol of a mode letter ("Z", "Y", "G", "C", "K"); false for any other.
bool ProtocolOfMode(std::string_view mode, Protocol* protocol);
// The letter of a protocol, as ReceiveMode and TransmitMode hold it.
std::string ModeOfProtocol(Protocol protocol);

// Receives into `target`: the drive for ZMODEM, YMODEM and YMODEM-G, the file's name for
// XMODEM-CRC and XMODEM-1K. `first` are bytes of the sender's already read from the line (the
// rest of a chunk that held its ZMODEM start). ReceiveMode is the protocol's while it runs and
// empty afterwards; a running capture lends its channel and gets it back.
void ProtocolReceive(Program& p, Protocol protocol, const std::string& target, std::string first = {});
// Sends the files (one for XMODEM-CRC and XMODEM-1K). TransmitMode is the protocol's while it
// runs and empty afterwards; channel 3 goes back to the printer.
void ProtocolSend(Program& p, Protocol protocol, const std::vector<std::string>& names);

}  // namespace zarnok
