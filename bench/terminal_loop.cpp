// The terminal loop's receive side alone, on the simulated machine: text arrives on COM1 and
// goes through the strip/replace pairs, the screen and, with printout on, the printer line.
// Every iteration schedules one block of ordinary text lines (CR LF) on the line (untimed) and
// runs the program until it waits again (timed); the figure is received bytes per second.
//
// A flood arrives all at once and is read in full 255-byte chunks. Paced text arrives line by
// line (as from a slow line), so each chunk is about one line: that is how continuous printout
// is fed, since a full chunk on top of an unfinished printer line would overflow it.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/base/program.h"
#include "core/startup.h"
#include "platform/sim/sim_platform.h"

namespace zarnok {
namespace {

constexpr Nanos kLineGap = 1'000'000;  // paced text: a line every millisecond of virtual time

// Printable lines of 0-79 characters of words and punctuation, each ending in CR LF.
std::vector<std::string> TextLines(std::size_t total_bytes) {
  static const char* const kWords[] = {
      "the", "modem", "line", "CONNECT", "2400", "board", "files", "message", "reply", "a",
      "of", "to", "and", "is", "it", "you", "that", "[Y/N]?", "(C)", "#42", "100%", "~sysop",
      "--More--", "download", "upload", "XMODEM", "area", "new", "mail", "for", "on", "|",
      "with", "read", "menu", "user", "time", "left:", "45", "minutes", "welcome", "back"};
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> length(0, 79);
  std::uniform_int_distribution<std::size_t> word(0, std::size(kWords) - 1);
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  while (bytes < total_bytes) {
    const std::size_t target = static_cast<std::size_t>(length(rng));
    std::string line;
    while (line.size() < target) {
      if (!line.empty()) line += ' ';
      line += kWords[word(rng)];
    }
    line.resize(std::min(line.size(), target));
    line += "\r\n";
    bytes += line.size();
    lines.push_back(std::move(line));
  }
  return lines;
}

std::size_t TotalSize(const std::vector<std::string>& lines) {
  std::size_t n = 0;
  for (const auto& l : lines) n += l.size();
  return n;
}

// The whole program booted into its terminal loop on the simulated machine.
class LoopRig {
 public:
  LoopRig() : program_(sim_.platform()) {
    sim_.press("Enter");  // answers the first screen
    sim_.start([this](Platform&) { RunProgram(program_); });
    sim_.runUntilIdle();
  }
  ~LoopRig() { sim_.stop(); }

  SharedState& st() { return program_.st; }
  SimPlatform& sim() { return sim_; }

  // Three pairs in force: '#' removed, '~' and '|' replaced.
  void setStripPairs() {
    auto& s = st();
    s.StripPairCount = 3;
    s.StripChar[1] = '#';
    s.ReplaceText[1] = "";
    s.StripChar[2] = '~';
    s.ReplaceText[2] = "-";
    s.StripChar[3] = '|';
    s.ReplaceText[3] = "!";
  }

  bool turnPrintoutOn() {
    sim_.press("Ctrl-PgUp");
    sim_.runUntilIdle();
    return st().PrintoutOn;
  }

  // Schedules the lines on the simulated line: all due now, or one per kLineGap.
  void schedule(const std::vector<std::string>& lines, bool paced) {
    Nanos delay = 0;
    for (const auto& l : lines) sim_.com1().send(l, paced ? (delay += kLineGap) : 0);
  }

  // Runs until the program waits again; returns the bytes printed meanwhile.
  std::size_t run() {
    sim_.runUntilIdle();
    sim_.com1().clearWritten();  // the XOFF and XON bytes
    const std::size_t printed = sim_.printer(1).printed.size();
    sim_.printer(1).printed.clear();
    return printed;
  }

  // True when the terminal area's last text row shows the line.
  bool lastTextRowIs(std::string line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    for (int r = TextScreen::kRows - 1; r >= 1; --r) {
      const std::string row = sim_.screen().rowTrimmed(r);
      if (!row.empty()) return row == line;
    }
    return line.empty();
  }

 private:
  SimPlatform sim_;
  Program program_;
};

enum Feature { kPlain = 0, kStrip = 1, kPrintout = 2 };

void RunReceive(benchmark::State& state, int features, bool paced) {
  auto lines = TextLines(static_cast<std::size_t>(state.range(0)) * 1024);
  lines.push_back("last line of the block\r\n");
  LoopRig rig;
  if (features & kStrip) rig.setStripPairs();
  if ((features & kPrintout) && !rig.turnPrintoutOn()) {
    state.SkipWithError("printout did not come on");
    return;
  }
  // One untimed block first, to see that it was all shown (and printed).
  rig.schedule(lines, paced);
  const std::size_t printed_once = rig.run();
  if (!rig.lastTextRowIs(lines.back())) {
    state.SkipWithError("the block's last line is not on the screen");
    return;
  }
  std::size_t printed = 0;
  for (auto _ : state) {
    state.PauseTiming();  // the simulated line's own bookkeeping is not the loop's time
    rig.schedule(lines, paced);
    state.ResumeTiming();
    printed += rig.run();
    if ((features & kPrintout) && !rig.st().PrintoutOn) {
      state.SkipWithError("printout went off (printer line overflow)");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * TotalSize(lines)));
  state.counters["lines"] = benchmark::Counter(static_cast<double>(state.iterations() * lines.size()),
                                               benchmark::Counter::kIsRate);
  if (features & kPrintout) {
    // Printed bytes per received byte: the line feeds stay behind, so a little under 1.
    state.counters["printed/received"] =
        static_cast<double>(printed_once + printed) /
        static_cast<double>((state.iterations() + 1) * TotalSize(lines));
  }
}

void BM_FloodPlain(benchmark::State& state) { RunReceive(state, kPlain, false); }
void BM_FloodStripPairs(benchmark::State& state) { RunReceive(state, kStrip, false); }
void BM_PacedPlain(benchmark::State& state) { RunReceive(state, kPlain, true); }
void BM_PacedStripPairs(benchmark::State& state) { RunReceive(state, kStrip, true); }
void BM_PacedPrintout(benchmark::State& state) { RunReceive(state, kPrintout, true); }
void BM_PacedStripPairsPrintout(benchmark::State& state) { RunReceive(state, kStrip | kPrintout, true); }

// Block sizes in KiB: less than the 4 KiB receive buffer, and a long run far past it. The
// program runs on its own thread, so times are wall-clock and CPU is the whole process's.
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(2)->Arg(64)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FloodPlain)->Apply(Sizes);
BENCHMARK(BM_FloodStripPairs)->Apply(Sizes);
BENCHMARK(BM_PacedPlain)->Apply(Sizes);
BENCHMARK(BM_PacedStripPairs)->Apply(Sizes);
BENCHMARK(BM_PacedPrintout)->Apply(Sizes);
BENCHMARK(BM_PacedStripPairsPrintout)->Apply(Sizes);

}  // namespace
}  // namespace zarnok
