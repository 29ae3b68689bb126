// Sending a file down the line as text, paced text or binary: the start every transmission
// shares, the records sent one after the other from the top of the terminal loop, the last
// record, termination by the user and the end of the file.
#pragma once

#include "core/base/loop_start.h"
#include "core/base/program.h"

namespace zarnok {

// Starts sending TransmitFileName (the prompt opened it for reading) in TransmitMode "" (text),
// "B" (binary), "P" (paced) or "X" (XMODEM): the file on channel 3 as 128-byte records, the
// modem command, the status line, the start message (the block count for XMODEM), then the
// records from the loop top, or the XMODEM send.
LoopStart StartOfTransmission(Program& p);
// Called from the top of the terminal loop while a transmission runs: sends the next records.
LoopStart ContinueTransmission(Program& p);
// The transmit key while a transmission runs.
void TerminateTransmission(Program& p);
// After the last record: the end message, the channel given back.
void EndOfTransmission(Program& p);

}  // namespace zarnok
