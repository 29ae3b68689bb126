// Deleting a file after showing its beginning (Alt-Y).
#pragma once

#include <string>

#include "core/base/program.h"

namespace zarnok {

// Shows the first five lines of `file_name`, open for reading on channel 3, and deletes it
// when the answer is Y. Then channel 3 goes back to the printer or a running transmission.
void DeleteFile(Program& p, const std::string& file_name);

}  // namespace zarnok
