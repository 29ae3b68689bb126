// The list of file names shown on the screen for a file-name pattern.
#pragma once

#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace zarnok {

// Writes the names at the cursor in fields of 18 columns, four to a row; a name too long for
// one field (a name needs at least one blank after it) takes as many fields as it needs. Rows
// are separated by a carriage return; nothing follows the last row. Control characters in a
// name are shown as "?".
void ShowFileList(TextScreen& screen, const std::vector<std::string>& names);

}  // namespace zarnok
