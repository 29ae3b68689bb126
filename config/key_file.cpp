#include "config/key_file.h"

#include <algorithm>

#include "config/error_places.h"

namespace zarnok {

KeyRecord KeyRecord::Decode(std::string_view record) {
  KeyRecord r;
  std::string bytes(record.substr(0, kKeyRecordSize));
  bytes.resize(kKeyRecordSize, '\0');
  r.KeyText = bytes.substr(0, kKeyTextWidth);
  const auto lo = static_cast<unsigned char>(bytes[126]);
  const auto hi = static_cast<unsigned char>(bytes[127]);
  r.KeyLength = static_cast<std::int16_t>(lo | (hi << 8));
  return r;
}

std::string KeyRecord::Encode() const {
  std::string bytes = KeyText.substr(0, kKeyTextWidth);
  bytes.resize(kKeyTextWidth, ' ');
  const auto len = static_cast<std::uint16_t>(static_cast<std::int16_t>(KeyLength));
  bytes.push_back(static_cast<char>(len & 0xFF));
  bytes.push_back(static_cast<char>(len >> 8));
  return bytes;
}

KeyRecord KeyRecord::ForText(std::string_view text) {
  KeyRecord r;
  r.KeyText = std::string(text.substr(0, kKeyTextWidth));
  r.KeyLength = static_cast<int>(r.KeyText.size());
  return r;
}

std::string KeyFileHeaderRecord() {
  std::string header(FileMarker);
  header.resize(kKeyRecordSize, ' ');
  return header;
}

void InitialiseKeyFile(Program& p, int channel) {
  auto& ch = p.pf.channels;
  ch.putRecord(channel, 1, KeyFileHeaderRecord());
  const std::string empty = KeyRecord::ForText("").Encode();
  for (int n = 2; n <= 41; ++n) ch.putRecord(channel, n, empty);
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
    if (r.KeyLength > 0) p.st.FnKeyTexts[n] = r.KeyText.substr(0, std::min(r.KeyLength, kKeyTextWidth));
  }
  ch.close(kCaptureChannel);
}

}  // namespace zarnok
