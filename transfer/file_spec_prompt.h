// The file prompt that every file operation starts with: the first key, the
// line editor, the file list, the logged drive, the option after "=", the checks of the line
// settings, and the opening of the file.
#pragma once

#include <string>

#include "core/base/program.h"
#include "transfer/file_spec.h"

namespace zarnok {

struct PromptResult {
  enum class Kind {
    Cancelled,  // "===CANCELLED===" was shown
    Opened,     // the file is open for the operation (the capture channel or channel 3)
    WrongDataBits,  // the 8-data-bits message was shown; the parameters menu goes on
  };
  Kind kind = Kind::Cancelled;
  std::string fileName;  // without the option
};

// Runs the prompt for `op` (the heading is already on the screen). A file that cannot be
// opened is reported and the prompt is shown again, until a file opens or the user cancels.
PromptResult FileSpecPrompt(Program& p, TransferOp op);

}  // namespace zarnok
