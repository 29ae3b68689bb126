// A capture running as the receive prompt leaves it: the file open for appending on the capture
// channel and CaptureActive set.
#pragma once

#include <string>

#include "core/base/capture_channel.h"
#include "core/base/program.h"

namespace zarnok::testing {

inline void StartRunningCapture(Program& p, const std::string& file_name) {
  OpenCaptureFile(p, file_name);
  p.st.CaptureActive = true;
  p.st.CaptureFileName = file_name;
}

}  // namespace zarnok::testing
