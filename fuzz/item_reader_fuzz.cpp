// Any file content reads as lines and items of at most 255 characters, ending in error 62.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/disk.h"
#include "platform/error.h"

namespace {

using zarnok::fuzz::Folder;

template <class Read>
void ReadAll(zarnok::Disk& disk, Read read) {
  auto reader = disk.openInput("DATA.TXT");
  for (int guard = 0; guard < 100000; ++guard) {
    if (reader->atEnd()) {
      try {
        read(*reader);
      } catch (const zarnok::PlatformError& e) {
        if (e.number() != zarnok::err::kInputPastEnd) std::abort();
        return;
      }
      std::abort();  // reading at the end must raise 62
    }
    if (read(*reader).size() > 255) std::abort();
  }
  std::abort();  // the reader must come to an end
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(Folder() / "DATA.TXT", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  zarnok::DriveMap map;
  map.current = Folder();
  zarnok::Disk disk(map);
  ReadAll(disk, [](zarnok::TextReader& r) { return r.readLine(); });
  ReadAll(disk, [](zarnok::TextReader& r) { return r.readItem(); });
  return 0;
}
