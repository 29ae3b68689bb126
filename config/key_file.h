// The function-key file "qorvid.key": 41 records of 128 bytes, a header and one record per key.
#pragma once

#include "config/key_record.h"
#include "core/base/program.h"

namespace zarnok {

// Start-up: reads the forty texts into FnKeyTexts on the capture channel, initialising the file
// when its header lacks the marker.
void LoadKeyFile(Program& p);
// Writes the header and forty empty records to the file open on `channel`.
void InitialiseKeyFile(Program& p, int channel);
// The key file just opened on the capture channel: one whose header lacks the marker is
// initialised; if it held anything, it is kept aside first (DamagedFileNote says where). True
// when a damaged file was kept.
bool PrepareKeyFile(Program& p);

}  // namespace zarnok
