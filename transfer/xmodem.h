// XMODEM transfers ("=X" at the receive or transmit prompt): checksum-protected blocks of 128
// bytes, answered one by one.
//
// The receive starts from the start of a receive with the capture file open (the prompt opened
// it), writes every good block as one record of NAME.part before acknowledging it, and ends
// through the end of a receive: a file received whole then takes the place of NAME, while a
// cancelled receive leaves NAME as it was and the blocks received so far in NAME.part (in order,
// as they came: what a later transfer may go on from). The send starts from the start
// of a transmission (the file open on channel 3 as 128-byte records, the block count on row 25)
// and ends through its end of file or its termination. While either runs the terminal loop is
// not entered: the protocol reads the line itself and polls the keyboard for Alt-R and Alt-T,
// which cancel.
#pragma once

#include <string>

#include "core/base/loop_start.h"
#include "core/base/program.h"

namespace zarnok {

LoopStart XmodemReceive(Program& p);
LoopStart XmodemSend(Program& p);
// The terminal loop was entered while an XMODEM transmission is active (an error carried work
// on there): the transmission is cancelled by the transmitter.
void CancelXmodemSendAtLoopTop(Program& p);

}  // namespace zarnok
