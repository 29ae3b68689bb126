// Giving the shared channels back to their owners after an error has unwound a screen that had
// borrowed them (the data files, the screen dump and XMODEM borrow the capture channel; view and
// delete borrow the printer's channel). The screens give them back on their own ways out; an
// error that carries work on at the terminal loop skips those, so the loop's entry does it.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Channel 2 back to the capture file (or closed when no capture runs), channel 3 back to the
// printer or a running transmission's file. Leaves channels that hold what they should alone.
void ReclaimBorrowedChannels(Program& p);

}  // namespace zarnok
