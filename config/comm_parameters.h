// The communications-parameters menu (the open string itself is in core/base/line_settings.h).
#pragma once

#include <string>
#include <string_view>

#include "core/base/line_settings.h"
#include "core/base/program.h"

namespace zarnok {

// The settings in force, written at the cursor.
void ShowPresentParameters(Program& p);

// The Alt-P screen.
void CommParametersMenu(Program& p);
// Its second entry: goes on below a warning already on the screen, without clearing it.
void CommParametersMenuContinue(Program& p);

}  // namespace zarnok
