// Viewing a text file page by page (Alt-V).
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Shows ViewFileName, open for reading on channel 3, twenty screen lines to a page: Space
// shows the next page, Alt-V ends the view. Then channel 3 goes back to the printer or a
// running transmission.
void ViewFile(Program& p);

}  // namespace zarnok
