// The protocol engines alone on the simulated machine: the serial port, the disk in a
// temporary folder and the virtual clock, with a peer on the line and a report that keeps
// what it is told (and stops the transfer at Alt-R or Alt-T).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/keyboard.h"
#include "platform/sim/sim_platform.h"
#include "transfer/protocol_peers.h"
#include "transfer/transfer_engine.h"

namespace zarnok::testing {

inline Nanos Seconds(double s) { return static_cast<Nanos>(s * kNanosPerSecond); }

class KeptReport : public TransferReport {
 public:
  explicit KeptReport(Keyboard& keyboard) : keyboard_(&keyboard) {}
  void fileBegins(std::string_view name, std::optional<std::uint64_t>, std::uint64_t start) override {
    begun.push_back(std::string(name) + "@" + std::to_string(start));
  }
  void progress(std::uint64_t bytes) override { last_progress = bytes; }
  void fileEnds(const FileResult& result) override { ended.push_back(result); }
  void note(std::string_view text) override { notes.emplace_back(text); }
  bool cancelRequested() override {
    const int scan = ScanCodeOf(keyboard_->poll());
    return scan == 19 || scan == 20;  // Alt-R, Alt-T
  }
  std::vector<std::string> begun;
  std::vector<FileResult> ended;
  std::vector<std::string> notes;
  std::uint64_t last_progress = 0;

 private:
  Keyboard* keyboard_;
};

class ProtocolEngineTest : public ::testing::Test {
 protected:
  ~ProtocolEngineTest() override { sim.stop(); }

  // Runs `engine` (made on the program's thread from the link and the report) until it ends;
  // a platform error that leaves it is kept, and `after_error` then runs with the engine.
  template <class Engine>
  void RunEngine(std::function<std::unique_ptr<Engine>(const TransferLink&, TransferReport&)> make,
                 std::function<void(Engine&)> after_error = nullptr, Nanos limit = 3600 * kNanosPerSecond) {
    sim.start([this, make, after_error](Platform& pf) {
      pf.channels.openSerial(1, "COM1:9600,N,8,1");
      link_ = std::make_unique<TransferLink>(TransferLink{pf.channels, pf.events, pf.clock, 1, 2});
      std::unique_ptr<Engine> engine = make(*link_, report);
      try {
        outcome = engine->run();
      } catch (const PlatformError& e) {
        error = e.number();
        if (after_error) after_error(*engine);
      }
      ended = true;
      ended_at = pf.clock.now();
      pf.events.sleepUntil(pf.clock.now() + Millis(50));  // the peer sees what was written last
    });
    sim.runUntilIdle(limit);
  }

  std::string ReadDisk(const std::string& name) {
    std::ifstream in(sim.diskFolder() / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool OnDisk(const std::string& name) { return std::filesystem::exists(sim.diskFolder() / name); }
  void WriteDisk(const std::string& name, const std::string& data, std::int64_t modified = 0) {
    { std::ofstream(sim.diskFolder() / name, std::ios::binary) << data; }
    if (modified != 0) {
      const struct timespec times[2] = {{modified, 0}, {modified, 0}};
      ::utimensat(AT_FDCWD, (sim.diskFolder() / name).c_str(), times, 0);
    }
  }
  std::int64_t ModifiedOf(const std::string& name) {
    struct stat st {};
    return ::stat((sim.diskFolder() / name).c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
  }
  // Bytes of `n` from a simple generator (every value among them).
  static std::string Bytes(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    unsigned x = seed * 2654435761u + 1;
    for (char& c : s) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    return s;
  }
  const std::string& Written() { return sim.com1().written(); }
  bool EndsWithCancel() {
    const std::string& w = sim.com1().written();
    return w.size() >= 16 && w.substr(w.size() - 16) == std::string(8, '\x18') + std::string(8, '\b');
  }

  SimPlatform sim;
  KeptReport report{sim.platform().keyboard};
  TransferOutcome outcome;
  std::optional<int> error;
  bool ended = false;
  Nanos ended_at = 0;

 private:
  std::unique_ptr<TransferLink> link_;
};

}  // namespace zarnok::testing
