// The auxiliary channel, shared by the printer and the file being sent or viewed.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Closes the channel; then gives it to a running transmission's file, otherwise to the printer
// while printout is on.
void RestorePrinterChannel(Program& p);

}  // namespace zarnok
