// The capture channel's routines: the five capture buffers that received text is gathered in,
// XON/XOFF around their disk writes, and the capture file's closing and reopening around the
// screens that borrow its channel (core/base/channel_loan.h).
#pragma once

#include <string_view>

#include "core/base/error_places.h"
#include "core/base/program.h"

namespace zarnok {

// Empties the five buffers (buffer 1 current) and clears FlushPending and LineQuiet.
void ResetCaptureBuffers(Program& p);
// Sends XOFF once and sets XoffSent.
void SendXoff(Program& p);
// When XOFF is owed and nothing is waiting: finishes a pending flush, or sends XON.
void ReleaseXoff(Program& p);
// One chunk of received text, after stripping and before line feeds are removed.
void CaptureReceived(Program& p, std::string_view chunk);
// Opens a file for appending on the capture channel and empties the buffers. `place` names the
// opening for the error rules (the screen dump's file has a rule of its own).
void OpenCaptureFile(Program& p, std::string_view file_name, Place place = Place::Capture);
// Writes what is buffered (behind XOFF, once the line is quiet) and closes the capture channel.
void CloseCaptureFile(Program& p);
// CloseCaptureFile, then reopens the capture file while a receive is active; then ReleaseXoff.
void RestoreCaptureFile(Program& p);
// Writes buffers 1 to the current one to the capture file and empties them.
void WriteCaptureBuffers(Program& p);
// Repeats quiet-line samples until one finds the line quiet.
void WaitLineQuiet(Program& p);
// After a failed write: drops what is buffered and closes the capture channel without writing
// (a screen's loan of the channel ends with it).
void DropCaptureFile(Program& p);

}  // namespace zarnok
