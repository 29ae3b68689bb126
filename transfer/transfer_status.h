// What a protocol transfer says on the screen: row 25 while a file goes (the protocol, the
// file, the bytes so far of the total, the per cent, the speed and the time left), the line
// at the end of each file (its name, size, time and speed), and the lines at the end of a
// batch (how many files, which were skipped or failed and why).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "transfer/transfer_engine.h"

namespace zarnok {

// At most 78 characters (row 25 behind its arrow); a long name is cut in its middle.
std::string TransferStatusText(std::string_view protocol, std::string_view name, std::uint64_t bytes,
                               std::optional<std::uint64_t> total, std::uint64_t start, Nanos elapsed);
// "M:SS", or "H:MM:SS" from an hour on.
std::string DurationText(Nanos span);
// "===RECEIVED B:F.TXT  102400 bytes  0:05  20480 cps===", or the skip or failure and why.
std::string FileEndLine(bool received, const FileResult& result);
// The count of the files, and how the transfer ended when it did not complete.
std::vector<std::string> BatchEndLines(std::string_view protocol, bool received, const TransferOutcome& outcome);

}  // namespace zarnok
