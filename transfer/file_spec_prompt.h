// The file prompt that every file operation starts with: the first key, the
// line editor, the file list, the logged drive, the option after "=", the checks of the line
// settings, and the opening of the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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
  std::string fileName;  // without the option; the drive of a ZMODEM or YMODEM receive
  std::vector<std::string> names;  // the files of a ZMODEM or YMODEM send, in order
};

// Runs the prompt for `op` (the heading is already on the screen). A file that cannot be
// opened is reported and the prompt is shown again, until a file opens or the user cancels.
// `offered` stands after the cursor at the first prompt, as the end of the answer.
PromptResult FileSpecPrompt(Program& p, TransferOp op, std::string_view offered = {});

}  // namespace zarnok
