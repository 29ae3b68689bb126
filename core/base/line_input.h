// The line editor behind every typed answer.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Collects a line into InputLine until Enter, echoing at the cursor. The first entry empties
// InputLine and makes an InputMaxLength of 0 mean 255.
void ReadInputLine(Program& p);
// The second entry: goes on editing the InputLine already shown, with InputMaxLength as it is.
// InputAfterCursor, when set, stands after the cursor as the line is typed and joins it at
// Enter (a prompt that offers the end of an answer).
void ReadInputLineContinue(Program& p);
// Shows text the way the line editor echoes typed characters: codes above 31 and ESC as they
// are, other control codes as the letter 64 places on, in the highlight colour.
void EchoAsTyped(Program& p, std::string_view text);
// a-z in InputLine become A-Z; nothing else changes.
void UppercaseInput(Program& p);
// Waits for one key (not echoed) and leaves it in InputLine.
void WaitKeyIntoInputLine(Program& p);

}  // namespace zarnok
