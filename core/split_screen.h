// Split-screen typing: what is typed is collected on row 25 and sent a line at a time, while
// received text goes on in rows 1-24.
#pragma once

#include <string>

#include "core/base/program.h"
#include "core/terminal_loop.h"

namespace zarnok {

// Ctrl-Home: split screen on or off, with its announcement lines.
void ToggleSplitScreen(Program& p);

// One key text typed while split screen is on.
void SplitScreenTypingStep(Program& p, const std::string& key);

// The cursor swap around work in the receive area: to SavedRow, SavedCol (hidden), and back to
// the typing position on row 25 (shown) with the receive area's cursor saved.
void SplitScreenToReceiveArea(Program& p);
void SplitScreenToTypingLine(Program& p);

// A command key typed in split-screen mode runs in the receive area, as received text does, so
// that what it writes goes there and the receive area's cursor is kept; the cursor then goes
// back to the typing line.
LoopStart DispatchInReceiveArea(Program& p, const std::string& key_text);

}  // namespace zarnok
