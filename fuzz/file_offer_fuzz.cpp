// Any bytes as the file information of YMODEM's block 0 (or a ZFILE frame): the parse never
// fails on them, a name holds no NUL, and the name made safe always names a file directly
// inside the receiving drive's folder, at most 255 bytes long, whose free-name variants do too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_folder.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "transfer/file_offer.h"
#include "transfer/received_names.h"

namespace {

namespace fs = std::filesystem;
using namespace zarnok;

void Check(bool ok) {
  if (!ok) std::abort();
}

Disk& TheDisk() {
  static Disk disk = [] {
    DriveMap map;
    map.current = fuzz::Folder();
    fs::create_directories(map.current);
    return Disk(map);
  }();
  return disk;
}

void CheckInside(const std::string& name) {
  Check(!name.empty() && name.size() <= kMaxReceivedName);
  const fs::path path = TheDisk().hostPath("B:" + name);  // never refused
  Check(path.parent_path() == fuzz::Folder() && path.filename() == name);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view block(reinterpret_cast<const char*>(data), size);
  const ParsedOffer parsed = ParseFileInfo(block);
  if (parsed.kind != ParsedOffer::Kind::File) {
    Check(parsed.offer.name.empty());
    return 0;
  }
  Check(!parsed.offer.name.empty() && parsed.offer.name.find('\0') == std::string::npos);
  Check(!parsed.offer.modified || *parsed.offer.modified > 0);
  const std::string safe = SafeReceivedName(parsed.offer.name);
  CheckInside(safe);
  int asked = 0;
  const auto name = FreeName(safe, [&](const std::string& candidate) {
    CheckInside(candidate);
    return ++asked < 3;
  });
  Check(name.has_value());
  CheckInside(*name);
  return 0;
}
