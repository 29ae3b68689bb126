// The four file commands of the command keys: receive (Alt-R, PgDn), transmit (Alt-T, PgUp),
// view (Alt-V) and delete (Alt-Y). Each shows its heading and the file prompt,
// then hands the opened file to its operation; receive and transmit end a running operation.
#pragma once

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

LoopStart ReceiveFileKey(Program& p);
LoopStart TransmitFileKey(Program& p);
// A receiver on the remote waits for files (its ZRINIT came while no transfer ran): the
// transmit prompt with "=Z" standing after the cursor. `declined`: the prompt was cancelled.
LoopStart OfferZmodemSend(Program& p, bool* declined);
LoopStart ViewFileKey(Program& p);
LoopStart DeleteFileKey(Program& p);

}  // namespace zarnok
