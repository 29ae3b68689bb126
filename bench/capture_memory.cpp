// Peak memory of a 100 MiB capture, on the simulated machine.
//
// A capture writes to disk only behind XOFF after a quiet sample of six clock ticks, so on a
// real line it takes in 2 to 4 KB a second whatever the speed; 100 MiB would take seven hours.
// The simulated machine's clock jumps over those waits, so the whole program (terminal loop,
// capture buffers, file writing) captures 100 MiB here in seconds. The remote sends bursts of
// 2000 bytes, each after the program's XON, and stops at its XOFF. The figure is the process's
// peak resident memory (VmHWM) after 10 MiB and after 100 MiB; the file is checked against what
// was sent.
//
// Goal: under 8 MB resident, and flat: less than 1 MB more after 100 MiB than after 10 MiB.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "core/base/program.h"
#include "core/startup.h"
#include "platform/sim/sim_platform.h"

namespace zarnok {
namespace {

constexpr std::size_t kTotal = 100u << 20;
constexpr std::size_t kFirstSample = 10u << 20;
constexpr std::size_t kBurst = 2000;
constexpr long kGoalKb = 8 * 1024;
constexpr long kFlatKb = 1024;

long PeakResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Text of every byte value but ESC (which would start an escape sequence on the screen) and the
// bell (a beep for every one), made on demand so the benchmark itself holds none of it; FNV-1a
// of everything made.
class Stream {
 public:
  std::string next(std::size_t n) {
    std::string out(n, '\0');
    for (char& c : out) {
      do {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        c = static_cast<char>(state_ >> 56);
      } while (c == 27 || c == 7);
      hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    made_ += n;
    return out;
  }
  std::size_t made() const { return made_; }
  unsigned long long hash() const { return hash_; }

 private:
  unsigned long long state_ = 1;
  unsigned long long hash_ = 1469598103934665603ULL;
  std::size_t made_ = 0;
};

unsigned long long FileHash(const std::string& path, std::size_t length, std::size_t* size) {
  std::ifstream in(path, std::ios::binary);
  unsigned long long hash = 1469598103934665603ULL;
  std::string buf(1 << 16, '\0');
  *size = 0;
  while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i, ++*size) {
      if (*size < length) hash = (hash ^ static_cast<unsigned char>(buf[static_cast<std::size_t>(i)])) * 1099511628211ULL;
    }
  }
  return hash;
}

void BM_Capture100MiB(benchmark::State& state) {
  long first_kb = 0;
  long last_kb = 0;
  bool exact = false;
  for (auto _ : state) {
    SimPlatform sim;
    Program program(sim.platform());
    sim.press("Enter");
    sim.start([&](Platform&) { RunProgram(program); });
    sim.runUntilIdle();

    Stream stream;
    bool held = true;
    sim.com1().setResponder([&](SimLine& line, std::string_view written) {
      for (const char c : written) {
        if (c == 19) held = true;
        if (c != 17 || !held || stream.made() >= kTotal) continue;
        held = false;
        if (stream.made() >= kFirstSample && first_kb == 0) first_kb = PeakResidentKb();
        line.send(stream.next(std::min(kBurst, kTotal - stream.made())));
      }
      // What the simulation records for tests to look at is not kept.
      line.clearWritten();
      line.clearEvents();
      sim.clearSounds();
    });
    sim.press("Alt-R");
    sim.type("capture.txt\r");
    sim.runUntilIdle(48LL * 3600 * kNanosPerSecond);
    sim.press("Alt-R");  // ends the capture
    sim.runUntilIdle();
    last_kb = PeakResidentKb();
    std::size_t size = 0;
    const unsigned long long hash = FileHash((sim.diskFolder() / "CAPTURE.TXT").string(), kTotal, &size);
    exact = stream.made() == kTotal && size == kTotal + 1 && hash == stream.hash();
    sim.stop();
  }
  state.counters["peak_kB_at_10MiB"] = static_cast<double>(first_kb);
  state.counters["peak_kB_at_100MiB"] = static_cast<double>(last_kb);
  std::printf("capture of 100 MiB: peak resident %ld kB after 10 MiB, %ld kB after 100 MiB; file %s\n", first_kb,
              last_kb, exact ? "byte-exact" : "DIFFERS");
  const bool met = exact && last_kb < kGoalKb && last_kb - first_kb < kFlatKb;
  std::printf("%s (under %ld kB, growth under %ld kB)\n", met ? "GOAL MET" : "GOAL MISSED", kGoalKb, kFlatKb);
  if (!exact) state.SkipWithError("the captured file differs from what was sent");
}
BENCHMARK(BM_Capture100MiB)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zarnok
