// Giving the shared channels back to their owners after an error has unwound a screen that had
// borrowed them (the data files and the screen dump borrow the capture channel, their loans
// record it; view and delete borrow the printer's channel). The screens give them back on their
// own ways out; an error that carries work on at the terminal loop skips those, so the loop's
// entry does it.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// The capture channel's loan given back (a capture that lost its file gets it again), channel 3
// back to the printer or a running transmission's file. Leaves channels that hold what they
// should alone.
void ReclaimBorrowedChannels(Program& p);

}  // namespace zarnok
