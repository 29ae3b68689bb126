// Alt-Z: one answer places a call without the directory screen, a directory entry for one or
// two characters, a telephone number for more.
#pragma once

#include "core/base/program.h"

namespace zarnok {

void ZippyDial(Program& p);

}  // namespace zarnok
