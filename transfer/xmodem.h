// XMODEM transfers ("=X" at the receive or transmit prompt).
//
// The prompt hands over here once it has accepted the option and checked the line settings,
// before it opens anything: CaptureFileName or TransmitFileName holds the file name,
// ReceiveMode or TransmitMode is "X". The receive replaces its file (it is deleted and opened
// again as a file of 128-byte records on the capture channel) and shares the end of a receive
// (EndOfReceive); the send shares the start and ends of a transmission (StartOfTransmission,
// EndOfTransmission, TerminateTransmission).
#pragma once

#include "core/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

LoopStart XmodemReceive(Program& p);
LoopStart XmodemSend(Program& p);

}  // namespace zarnok
