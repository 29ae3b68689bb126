#include "config/key_file.h"

#include "core/base/console_text.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"

namespace zarnok {

void InitialiseKeyFile(Program& p, int channel) {
  auto& ch = p.pf.channels;
  // Written whole beside the old file, which it replaces only once all of it is on the disk.
  ch.startRecordsAnew(channel);
  ch.putRecord(channel, 1, KeyFileHeaderRecord());
  const std::string empty = KeyRecord::ForText("").Encode();
  for (int n = 2; n <= 41; ++n) ch.putRecord(channel, n, empty);
  ch.commitRecords(channel);
}

bool PrepareKeyFile(Program& p) {
  if (IsKeyFileHeader(p.pf.channels.getRecord(kCaptureChannel, 1))) return false;
  const bool kept = KeepDamagedRecords(p, kCaptureChannel, KeyFileName, kKeyRecordSize);
  InitialiseKeyFile(p, kCaptureChannel);
  return kept;
}

void LoadKeyFile(Program& p) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::StartupKeyFile);
  ch.openDataRandom(kCaptureChannel, KeyFileName, kKeyRecordSize);
  if (PrepareKeyFile(p)) {
    Beep(p);
    EndOpenLine(p);
    PrintLine(p, "*** Re-initializing Function Key File ***");
    ShowDamagedFileNote(p);
  }
  for (int n = 1; n <= 40; ++n) {
    const KeyRecord r = KeyRecord::Decode(ch.getRecord(kCaptureChannel, n + 1));
    // A damaged record with a negative length is passed over like an empty one.
    if (r.HasText()) p.st.FnKeyTexts[n] = r.Text();
  }
  ch.close(kCaptureChannel);
}

}  // namespace zarnok
