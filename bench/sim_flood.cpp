// A flood on the simulated line: the whole program booted into its terminal loop, then one
// block of text scheduled on COM1 all at once and the program run until it has shown it all.
// The figure is the wall-clock time for the block; it should grow in step with the block's
// size (a lookup of the next due byte that scans what is scheduled makes it grow with the
// square).
#include <benchmark/benchmark.h>

#include <string>

#include "core/base/capture_channel.h"
#include "core/base/program.h"
#include "core/startup.h"
#include "platform/sim/sim_platform.h"

namespace zarnok {
namespace {

// Lines of 0-79 printable characters with CR LF ends, `total` bytes in all.
std::string TextBlock(std::size_t total) {
  std::string block;
  block.reserve(total + 82);
  for (std::size_t line = 0; block.size() < total; ++line) {
    block.append(line * 37 % 80, static_cast<char>('a' + line % 26));
    block += "\r\n";
  }
  block.resize(total);
  return block;
}

// With `capture`, a text capture runs: the flood is written to disk behind XOFF (which this
// remote ignores) whenever the line has been quiet for a sample, so the program pauses often
// while bytes are still scheduled.
void Flood(benchmark::State& state, bool capture) {
  const std::string block = TextBlock(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) {
    state.PauseTiming();
    SimPlatform sim;
    Program program(sim.platform());
    sim.press("Enter");  // answers the first screen
    sim.start([&](Platform&) { RunProgram(program); });
    sim.runUntilIdle();
    if (capture) {
      OpenCaptureFile(program, "FLOOD.CAP");  // the program is idle: its state is ours meanwhile
      program.st.CaptureActive = true;
    }
    state.ResumeTiming();
    sim.com1().send(block);
    sim.runUntilIdle();
    state.PauseTiming();
    sim.stop();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(block.size()));
}

void BM_SimFlood(benchmark::State& state) { Flood(state, false); }
void BM_SimFloodCaptured(benchmark::State& state) { Flood(state, true); }

BENCHMARK(BM_SimFlood)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SimFloodCaptured)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace zarnok
