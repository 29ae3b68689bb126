// The four file commands of the command keys: receive (Alt-R, PgDn), transmit (Alt-T, PgUp),
// view (Alt-V) and delete (Alt-Y). Each shows its heading and the file prompt,
// then hands the opened file to its operation; receive and transmit end a running operation.
#pragma once

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

LoopStart ReceiveFileKey(Program& p);
LoopStart TransmitFileKey(Program& p);
LoopStart ViewFileKey(Program& p);
LoopStart DeleteFileKey(Program& p);

}  // namespace zarnok
