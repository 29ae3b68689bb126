// The Alt-number macro line on row 25.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Ten fields of 8 columns: the macro's digit in normal colours, then its first 7 characters in
// reverse colours (a carriage return shown as the C/R substitute, other control characters as
// their letter in the alert colours). Column 80 is never written. Leaves the colours normal and
// the cursor on row 25.
void ShowMacroLine(Program& p);

}  // namespace zarnok
