// Alt-U: the minutes since the current call was placed, in a box at the top right.
#pragma once

#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Minutes from ConnectTime ("HH:MM:SS", or "--" for no call) to the time of day `now`; seconds
// are ignored and one midnight may lie between them.
int MinutesSince(std::string_view connect_time, std::string_view now);

// Draws the box over rows 1-3 from column 39 and puts the cursor back at SavedRow, SavedCol.
void ShowElapsedTime(Program& p);

}  // namespace zarnok
