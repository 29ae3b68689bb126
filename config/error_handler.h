// The one error handler: every platform error ends here and is decided by the rule table
// (ErrorHandler itself is declared with the error trap in core/base/error_trap.h).
#pragma once

#include <string>

#include "core/base/error_trap.h"

namespace zarnok {

// The reason shown for a failed open at the file prompt ("" for numbers it does not know).
std::string DiskErrorText(int number);

// Two empty lines, "(returning to DOS)", a pause, and the end of the program.
[[noreturn]] void ReturnToDos(Program& p, int exit_code = 0);

// Closes every file and shows " Sorry, NON-RECOVERABLE ERROR  n at line m".
void NonRecoverableError(Program& p, const PlatformError& error);

}  // namespace zarnok
