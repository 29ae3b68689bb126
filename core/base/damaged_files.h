// A data file found damaged is made anew, but what it held is not thrown away: it is kept
// beside the new file (qorvid.dir.damaged, then qorvid.dir.damaged.1, ...), and the screen that
// opened it says so.
#pragma once

#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// `name` (closed) is about to be replaced: it is kept aside, and DamagedFileNote says where.
// False when there was nothing to keep (no file, or an empty one, which is removed).
bool KeepDamagedFile(Program& p, std::string_view name);

// The record file `name` open on `channel` is about to be initialised. If it holds anything it
// is damaged: it is kept aside as above and the channel is opened again on a new, empty file.
bool KeepDamagedRecords(Program& p, int channel, std::string_view name, int record_length);

// Writes DamagedFileNote on a line of its own at the cursor, once.
void ShowDamagedFileNote(Program& p);

}  // namespace zarnok
