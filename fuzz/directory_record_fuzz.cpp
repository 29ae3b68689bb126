// Any bytes read as dialing-directory records stay inside their fields: lengths within range,
// texts of their widths, and a record written back reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dialing/directory_record.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

int StoredInt16(std::string_view bytes, std::size_t at) {
  if (bytes.size() < at + 2) return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                                              static_cast<unsigned char>(bytes[at + 1]) << 8));
}

void CheckRecord(std::string_view bytes) {
  using zarnok::DirectoryRecord;
  const DirectoryRecord r = DirectoryRecord::Decode(bytes);
  Check(r.PhoneLength >= 0 && r.PhoneLength <= 36);
  Check(r.StripCount >= 0 && r.StripCount <= 3);
  Check(r.PacingLength >= 0 && r.PacingLength <= 3);
  Check(r.Name.size() == 24 && r.Phone.size() == 36 && r.Baud.size() == 4 && r.StripString.size() == 26 &&
        r.Pacing.size() == 3 && r.Spare.size() == 24);
  Check(r.PhoneText().size() == static_cast<std::size_t>(r.PhoneLength));
  Check(r.PacingText().size() == static_cast<std::size_t>(r.PacingLength));
  for (int k = 1; k <= 3; ++k) Check(r.StripCodeText(k, false).size() == 3 && r.StripCodeText(k, true).size() == 3);
  const bool out_of_range = StoredInt16(bytes, 60) != r.PhoneLength || StoredInt16(bytes, 71) != r.StripCount ||
                            StoredInt16(bytes, 102) != r.PacingLength;
  Check(r.LengthsClamped == out_of_range);
  const std::string written = r.Encode();
  Check(written.size() == 128);
  if (!r.LengthsClamped && bytes.size() >= 128) Check(written == bytes.substr(0, 128));
  const DirectoryRecord again = DirectoryRecord::Decode(written);
  Check(!again.LengthsClamped && again.Encode() == written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The whole input as one record (short or long), then as a file of records.
  CheckRecord(bytes);
  for (std::size_t at = 0; at < size; at += 128) CheckRecord(bytes.substr(at, 128));
  return 0;
}
