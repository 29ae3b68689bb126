// The ZMODEM receive on the simulated machine taking any bytes at all from the line, in pieces
// with time passing between them (so silences and timeouts happen), now and then a cancel key,
// and sometimes a file of the offered name already on the disk. It always ends, and every
// piece of data it wrote is the data of a subpacket whose CRC matched: read back from the line
// before that subpacket's frame end, with its CRC-16 or CRC-32 right behind it.
//
// Input: a first byte (odd: a file "f" is on the disk), then pieces of [pause][length][bytes];
// a pause byte of 255 presses Alt-R instead.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_platform.h"
#include "transfer/transfer_crc.h"
#include "transfer/zmodem_receive.h"

namespace {

using namespace zarnok;

void Check(bool ok) {
  if (!ok) std::abort();
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Keeps where each file's writes ended, so the pieces written are known.
class Report : public TransferReport {
 public:
  explicit Report(Keyboard& keys) : keys_(keys) {}
  struct File {
    std::string name;
    std::vector<std::uint64_t> marks;  // the start, then the end of every write
  };
  void fileBegins(std::string_view name, std::optional<std::uint64_t>, std::uint64_t start) override {
    files.push_back({std::string(name), {start}});
  }
  void progress(std::uint64_t bytes) override { files.back().marks.push_back(bytes); }
  void fileEnds(const FileResult&) override {}
  void note(std::string_view) override {}
  bool cancelRequested() override { return ScanCodeOf(keys_.poll()) == 19; }
  std::vector<File> files;

 private:
  Keyboard& keys_;
};

bool Flow(std::uint8_t b) { return (b & 0x7F) == 0x11 || (b & 0x7F) == 0x13; }

// The byte a ZDLE escape stands for (-1 when it stands for none).
int Unescaped(std::uint8_t c) {
  if (c == 'l') return 0x7F;
  if (c == 'm') return 0xFF;
  if ((c & 0x60) == 0x40) return c ^ 0x40;
  return -1;
}

// `n` bytes read back from `line` ending just before position `end`, as the receive reads
// them (escapes undone, flow-control bytes dropped); false when they cannot be read so.
bool DecodeBackwards(std::string_view line, std::size_t end, std::size_t n, std::string* out) {
  std::string reversed;
  std::size_t p = end;
  while (reversed.size() < n) {
    if (p == 0) return false;
    const auto c = static_cast<std::uint8_t>(line[p - 1]);
    if (Flow(c)) {
      --p;
      continue;
    }
    // An escaped byte: the ZDLE before it (flow-control bytes between them are dropped).
    std::size_t q = p - 1;
    while (q > 0 && Flow(static_cast<std::uint8_t>(line[q - 1]))) --q;
    if (q > 0 && line[q - 1] == '\x18' && Unescaped(c) >= 0) {
      reversed += static_cast<char>(Unescaped(c));
      p = q - 1;
      continue;
    }
    if (c == 0x18) return false;
    reversed += static_cast<char>(c);
    --p;
  }
  out->assign(reversed.rbegin(), reversed.rend());
  return true;
}

// The CRC bytes behind a frame end at `at` (its ZDLE), read forwards.
bool CrcBehind(std::string_view line, std::size_t at, std::size_t n, std::string* out) {
  std::size_t p = at + 2;
  out->clear();
  while (out->size() < n && p < line.size()) {
    const auto c = static_cast<std::uint8_t>(line[p]);
    if (Flow(c)) {
      ++p;
      continue;
    }
    if (c == 0x18) {
      std::size_t q = p + 1;
      while (q < line.size() && Flow(static_cast<std::uint8_t>(line[q]))) ++q;
      if (q >= line.size() || Unescaped(static_cast<std::uint8_t>(line[q])) < 0) return false;
      *out += static_cast<char>(Unescaped(static_cast<std::uint8_t>(line[q])));
      p = q + 1;
      continue;
    }
    *out += static_cast<char>(c);
    ++p;
  }
  return out->size() == n;
}

bool Matches(std::string_view data, std::uint8_t end, const std::string& crc) {
  if (crc.size() == 2) {
    const std::uint16_t c = Crc16Byte(Crc16(data), end);
    return static_cast<std::uint8_t>(crc[0]) == (c >> 8) && static_cast<std::uint8_t>(crc[1]) == (c & 0xFF);
  }
  const std::uint32_t c = ~Crc32Byte(Crc32Update(kCrc32Start, data), end);
  for (int i = 0; i < 4; ++i) {
    if (static_cast<std::uint8_t>(crc[static_cast<std::size_t>(i)]) != static_cast<std::uint8_t>(c >> (8 * i))) return false;
  }
  return true;
}

// True when `data` came over the line as a subpacket with a matching CRC.
bool CameAsSubpacket(std::string_view line, std::string_view data) {
  for (std::size_t at = line.find('\x18'); at != std::string_view::npos; at = line.find('\x18', at + 1)) {
    if (at + 1 >= line.size()) break;
    const auto end = static_cast<std::uint8_t>(line[at + 1]);
    if (end < 'h' || end > 'k') continue;
    std::string before;
    if (!DecodeBackwards(line, at, data.size(), &before) || before != data) continue;
    std::string crc;
    for (const std::size_t n : {2u, 4u}) {
      if (CrcBehind(line, at, n, &crc) && Matches(data, end, crc)) return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool existing = (data[0] & 1) != 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  SimPlatform sim;
  const std::string old = "an older file";
  if (existing) std::ofstream(sim.diskFolder() / "f", std::ios::binary) << old;
  std::string sent;  // everything the line carried to the program, in order
  Nanos at = 0;
  for (std::size_t i = 0; i + 1 < input.size();) {
    const auto pause = static_cast<std::uint8_t>(input[i]);
    const auto length = static_cast<std::uint8_t>(input[i + 1]);
    i += 2;
    at += static_cast<Nanos>(pause % 255) * 60'000'000;  // up to about 15 seconds
    if (pause == 255) {
      sim.press("Alt-R", at);
      continue;
    }
    const std::string_view piece = input.substr(i, length);
    i += piece.size();
    sim.com1().send(piece, at);
    sent += piece;
  }
  Report report(sim.platform().keyboard);
  bool ended = false;
  sim.start([&](Platform& pf) {
    pf.channels.openSerial(1, "COM1:9600,N,8,1");
    const TransferLink link{pf.channels, pf.events, pf.clock, 1, 2};
    ZmodemReceive receive(link, report, "B:");
    try {
      receive.run();
    } catch (const PlatformError&) {
      receive.abandon();
    }
    Check(!pf.channels.isOpen(2));
    ended = true;
  });
  sim.runUntilIdle(Nanos(7200) * kNanosPerSecond);
  Check(ended);

  for (const Report::File& f : report.files) {
    const std::string name = f.name.substr(2);
    const std::string file = ReadFile(sim.diskFolder() / name);
    // A resumed older file keeps what it had; what follows came in subpackets.
    if (existing && name == "f" && f.marks.front() > 0) Check(file.substr(0, old.size()) == old.substr(0, file.size()));
    for (std::size_t k = 1; k < f.marks.size(); ++k) {
      Check(f.marks[k] >= f.marks[k - 1] && f.marks[k] <= file.size());
      const std::string_view piece = std::string_view(file).substr(f.marks[k - 1], f.marks[k] - f.marks[k - 1]);
      Check(CameAsSubpacket(sent, piece));
    }
  }
  return 0;
}
