// The screen dump (Alt-S): the terminal area appended to the screen-dump file with a dated trailer.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Appends rows 1-24, columns 1-79 of the screen and the trailer to ScreenDumpFile, on the
// capture channel, which a running capture lends for the moment; the remote is held meanwhile.
void ScreenDump(Program& p);

// The dump's closing step: the end tones, the capture channel given back, row 25 redrawn, the
// cursor back. The error rules also carry on here (a full disk, a dump file that cannot be
// opened), so whichever screen had borrowed the capture channel gives it back here.
void FinishScreenDump(Program& p);

}  // namespace zarnok
