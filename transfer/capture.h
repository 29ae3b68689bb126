// Receiving a file as text (Alt-R): the capture starts, every received chunk goes into the capture
// buffers (core/base/capture_channel.h) until the receive ends.
#pragma once

#include "core/base/capture_channel.h"
#include "core/base/loop_start.h"
#include "core/base/program.h"

namespace zarnok {

// Starts a text capture into CaptureFileName, open for appending on the capture channel: the
// remote is told when messages are on, row 25 says what is received, and the terminal loop goes
// on at its receive step with every chunk passed to CaptureReceived. With ReceiveMode "X" the
// XMODEM receive runs instead, into the same file replaced.
LoopStart StartOfReceive(Program& p);
// Ends a running receive: the termination message, the file closed, line 25 redrawn.
void EndOfReceive(Program& p);

}  // namespace zarnok
