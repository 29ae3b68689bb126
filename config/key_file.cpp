#include "config/key_file.h"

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

void LoadKeyFile(Program& p) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::StartupKeyFile);
  ch.openDataRandom(kCaptureChannel, KeyFileName, kKeyRecordSize);
  if (ch.getRecord(kCaptureChannel, 1).compare(0, FileMarker.size(), FileMarker) != 0) {
    InitialiseKeyFile(p, kCaptureChannel);
  }
  for (int n = 1; n <= 40; ++n) {
    const KeyRecord r = KeyRecord::Decode(ch.getRecord(kCaptureChannel, n + 1));
    // A damaged record with a negative length is passed over like an empty one.
    if (r.HasText()) p.st.FnKeyTexts[n] = r.Text();
  }
  ch.close(kCaptureChannel);
}

}  // namespace zarnok
