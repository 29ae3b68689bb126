// Split-screen typing: what is typed is collected on row 25 and sent a line at a time.
#pragma once

#include <string>

#include "core/program.h"

namespace zarnok {

// One key text typed while split screen is on.
void SplitScreenTypingStep(Program& p, const std::string& key);

}  // namespace zarnok
