// The steps of a transmission that wait on the line or the remote: the remote's XOFF/XON
// between records, the paced records and their wait after every line.
#pragma once

#include <string>

#include "core/base/program.h"

namespace zarnok {

// Everything the remote has sent so far (at most one receive buffer's worth).
std::string ReadAllWaiting(Program& p);
// True when everything written has left the port (line-status bits 5 and 6).
bool TransmitterEmpty(Program& p);
// Writes the records gathered in TransmitPending to the line.
void SendPendingRecords(Program& p);
// Reads what the remote sent (only searched, never shown or captured). After its XOFF the
// transmission holds until its XON, or Alt-O.
void CheckRemoteFlow(Program& p);
// A record of a paced transmission, line by line. Stops early when an extended key ends a
// wait (AbortFlag, AbortKey).
void SendPacedRecord(Program& p, const std::string& record);
// After a paced line: the transmitter drained, then the pause or the remote's prompt.
void WaitAfterLine(Program& p);

}  // namespace zarnok
