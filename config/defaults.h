// The 29 default settings: the table, the defaults file "qorvid.def", and how the values become
// the working settings.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "core/base/line_settings.h"
#include "core/base/program.h"

namespace zarnok {

struct BuiltInDefault {
  std::string_view label;
  std::string_view value;
};
// Items 1-29 in order (element 0 is unused).
extern const std::array<BuiltInDefault, kDefaultItemCount + 1> kBuiltInDefaults;

// The longest a defaults file the program writes can be: two quoted markers, 29 lines of two
// quoted items of up to 255 characters, each line ended by CR LF, and the end-of-file byte.
// Reading stops there; a longer file is damaged.
inline constexpr std::size_t kDefaultsFileMaxBytes =
    2 * (FileMarker.size() + 2 + 2) + kDefaultItemCount * (2 * (kMaxText + 2) + 1 + 2) + 1;

// Start-up: fills the table from the defaults file, or rebuilds the file; ends with the table
// applied. The file is left open on the serial channel (start-up closes it).
void LoadDefaults(Program& p);
// Beep, "*** Re-initializing Default File ***", the file deleted and rebuilt.
void ReinitialiseDefaultsFile(Program& p);
// The built-in labels and values, written to the file (on the serial channel, which holds the
// defaults file during start-up) and applied.
void RebuildDefaults(Program& p);
// Writes the table to the defaults file (31 quoted lines and the end-of-file byte) on `channel`,
// closes it, then applies the table. Whatever `channel` held is closed first.
void WriteDefaultsFile(Program& p, int channel);
// Turns the table into working values.
void ApplyDefaults(Program& p);

}  // namespace zarnok
