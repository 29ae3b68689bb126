// Alt-Q: dialing the last number again and again until the modem reports a connection or a key
// is pressed.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Alt-Q: "(nothing to redial)" before any number was dialed, else Redial.
void RedialLastNumber(Program& p);

// Dials LastNumber, reads the modem's answers, waits RedialDelay - 1 pauses of 35 ticks after a
// busy signal or no answer and dials again; sounds the alarm when ConnectPrompt arrives.
void Redial(Program& p);

}  // namespace zarnok
