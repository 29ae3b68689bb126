// Any file content reads as lines and items of at most 255 characters, ending in error 62; so
// does a data file read no further than a limit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/disk.h"
#include "platform/error.h"

namespace {

using zarnok::fuzz::Folder;

template <class Read>
void ReadAll(std::unique_ptr<zarnok::TextReader> reader, Read read) {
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
  const auto line = [](zarnok::TextReader& r) { return r.readLine(); };
  const auto item = [](zarnok::TextReader& r) { return r.readItem(); };
  ReadAll(disk.openInput("DATA.TXT"), line);
  ReadAll(disk.openInput("DATA.TXT"), item);
  ReadAll(disk.openDataInput("DATA.TXT", size / 2), line);
  ReadAll(disk.openDataInput("DATA.TXT", size / 2), item);
  return 0;
}
