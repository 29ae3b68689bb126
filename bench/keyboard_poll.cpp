// One pass of the terminal loop's console work on the real terminal code: a keyboard poll and a
// few characters written to the screen. It must cost well under a millisecond.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"

namespace {

using namespace zarnok;

// A pseudo-terminal whose output is read and thrown away, as a terminal emulator would.
class DrainedPty {
 public:
  DrainedPty() {
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) std::abort();
    reader_ = std::thread([this] {
      char buf[8192];
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) > 0 && ::read(master_, buf, sizeof buf) <= 0) return;
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
    ::close(master_);
    ::close(slave_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void BM_KeyboardPollAndWrite(benchmark::State& state) {
  ::setenv("TERM", "xterm-256color", 0);
  DrainedPty pty;
  TextScreen screen;
  HostClock clock;
  HostConsole console(screen, clock, pty.slave(), pty.slave());
  for (auto _ : state) {
    benchmark::DoNotOptimize(console.poll());
    screen.write("abc");
  }
}
BENCHMARK(BM_KeyboardPollAndWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
