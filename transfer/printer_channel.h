// The auxiliary channel, shared by the printer and the file being sent or viewed.
#pragma once

#include "core/program.h"

namespace zarnok {

// Closes the channel; then gives it to the printer while printout is on, otherwise to a
// running transmission's file.
void RestorePrinterChannel(Program& p);

}  // namespace zarnok
