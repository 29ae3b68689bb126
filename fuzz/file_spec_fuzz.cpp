// Any typed file name and option splits into a name and an option that put it back together,
// asks only for the modes the program knows, and names nothing outside its drive's folder:
// the name a prompt would open, and every name a file list would show.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_folder.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "transfer/file_spec.h"

namespace {

namespace fs = std::filesystem;
using namespace zarnok;

void Check(bool ok) {
  if (!ok) std::abort();
}

const fs::path& DriveFolder(char drive) {
  static const fs::path a = fuzz::Folder() / "a", b = fuzz::Folder() / "b", current = fuzz::Folder() / "current";
  return drive == 'A' ? a : drive == 'B' ? b : current;
}

Disk& TheDisk() {
  static Disk disk = [] {
    DriveMap map;
    map.current = DriveFolder(0);
    map.drives['A'] = DriveFolder('A');
    map.drives['B'] = DriveFolder('B');
    for (char d : {'A', 'B', '\0'}) {
      fs::create_directories(DriveFolder(d));
      std::ofstream(DriveFolder(d) / "FILE.TXT") << "x";
      std::ofstream(DriveFolder(d) / "other.doc") << "y";
    }
    std::ofstream(fuzz::Folder() / "OUTSIDE.TXT") << "z";
    return Disk(map);
  }();
  return disk;
}

bool InsideADrive(const fs::path& path) {
  const fs::path parent = path.parent_path();
  const std::string leaf = path.filename().string();
  return (parent == DriveFolder('A') || parent == DriveFolder('B') || parent == DriveFolder(0)) && !leaf.empty() &&
         leaf != "." && leaf != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto op = static_cast<TransferOp>(data[0] % 4);
  std::string typed(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 128));
  for (char& c : typed) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);  // the prompt upper-cases
  }
  Disk& disk = TheDisk();

  if (!typed.empty() && typed[0] == '?') {
    const std::string pattern = FileListPattern(typed, "B:");
    try {
      for (const std::string& name : disk.list(pattern)) {
        const std::string drive = pattern.size() >= 2 && pattern[1] == ':' ? pattern.substr(0, 2) : "";
        Check(InsideADrive(disk.hostPath(drive + name)));
      }
    } catch (const PlatformError&) {
    }
    return 0;
  }

  const std::string spec = WithLoggedDrive(typed, "B:");
  const SpecParts parts = SplitSpecOption(spec);
  Check(parts.name + (parts.hasOption ? "=" + parts.option : "") == spec);
  Check(parts.name.find('=') == std::string::npos);
  const OptionEffect e = InterpretOption(parts.option, op);
  Check(e.transmitMode.empty() || e.transmitMode == "B" || e.transmitMode == "P" || IsProtocolMode(e.transmitMode));
  Check(e.setsTransmitMode == !e.transmitMode.empty());
  Check(e.receiveMode.empty() || (IsProtocolMode(e.receiveMode) && op == TransferOp::Receive));
  Check(e.paceText.empty() || parts.option.substr(1) == e.paceText);
  try {
    Check(InsideADrive(disk.hostPath(parts.name)));
  } catch (const PlatformError& error) {
    Check(error.number() == err::kBadFileName || error.number() == err::kDiskNotReady);
  }
  return 0;
}
