// Any key file reads as 41 records whose texts stay within their 126-character field, and every
// record written back is exactly 128 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/key_record.h"
#include "fuzz/fuzz_folder.h"
#include "platform/disk.h"

namespace {

using zarnok::fuzz::Folder;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zarnok::KeyRecord;
  std::ofstream(Folder() / "qorvid.key", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zarnok::DriveMap map;
  map.current = Folder();
  zarnok::Disk disk(map);
  auto file = disk.openRandom("qorvid.key", zarnok::kKeyRecordSize);
  const std::string header = file->get(1);
  Check(header.size() == zarnok::kKeyRecordSize);
  Check(zarnok::IsKeyFileHeader(header) == (header.compare(0, 10, "INITIALIII") == 0));
  for (long n = 2; n <= 43; ++n) {  // two records past the forty read as zero bytes
    const std::string bytes = file->get(n);
    const KeyRecord r = KeyRecord::Decode(bytes);
    const std::string text = r.Text();
    Check(text.size() <= static_cast<std::size_t>(zarnok::kKeyTextWidth));
    Check(r.HasText() == (r.KeyLength > 0));
    Check(r.HasText() || text.empty());
    Check(bytes.compare(0, text.size(), text) == 0);
    // What revising writes for that text: one record, which reads back as the same text.
    const std::string written = KeyRecord::ForText(text).Encode();
    Check(written.size() == static_cast<std::size_t>(zarnok::kKeyRecordSize));
    Check(KeyRecord::Decode(written).Text() == text);
  }
  // A text longer than the field is cut to it, never written past the record.
  const std::string long_text(reinterpret_cast<const char*>(data), size);
  Check(KeyRecord::ForText(long_text).Encode().size() == static_cast<std::size_t>(zarnok::kKeyRecordSize));
  file->close();
  return 0;
}
