// A fixture that runs the whole program on the simulated machine.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "core/base/program.h"
#include "core/startup.h"
#include "platform/sim/sim_platform.h"

namespace zarnok::testing {

inline Nanos Ticks(double n) { return TicksToNanos(n); }
inline Nanos Seconds(double s) { return static_cast<Nanos>(s * kNanosPerSecond); }

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest() : program_(std::make_unique<Program>(sim.platform())) {}
  ~ProgramTest() override { sim.stop(); }

  // Starts the whole program; it runs at the next Run().
  void Start() {
    sim.start([this](Platform&) { RunProgram(*program_); });
  }
  // Starts the program and gets it into the terminal loop (a key answers "Hit any key").
  void Boot() {
    sim.press("Enter");
    Start();
    Run();
    sim.com1().clearWritten();
  }
  // Boot, then a clean terminal area with the cursor on row 2 (as after Alt-C).
  void BootToCleanScreen() {
    Boot();
    sim.screen().clear();
    sim.screen().locate(2, 1);
  }
  // Runs any routine on the program's thread with the program's state.
  void StartRoutine(std::function<void(Program&)> routine) {
    sim.start([this, routine = std::move(routine)](Platform&) { routine(*program_); });
  }
  void Run() { sim.runUntilIdle(); }

  // Keys, then run until the program waits again.
  void Press(std::string_view name) {
    sim.press(name);
    Run();
  }
  void Type(std::string_view text) {
    sim.type(text);
    Run();
  }
  // Bytes from the remote, then run.
  void Receive(std::string_view bytes) {
    sim.com1().send(bytes);
    Run();
  }

  SharedState& st() { return program_->st; }
  Program& program() { return *program_; }
  std::string Row(int r) { return sim.screen().rowTrimmed(r); }
  std::string RowRaw(int r) { return sim.screen().rowText(r); }
  std::string Written() { return sim.com1().written(); }
  std::string Screen() { return sim.dump(); }
  // True when the text shows anywhere on the screen, read row after row (so it may wrap).
  bool ScreenHas(std::string_view text) {
    std::string all;
    for (int r = 1; r <= TextScreen::kRows; ++r) all += RowRaw(r);
    return all.find(text) != std::string::npos;
  }

  std::filesystem::path DiskPath(const std::string& name) { return sim.diskFolder() / name; }
  void WriteDiskFile(const std::string& name, const std::string& bytes) {
    std::ofstream(DiskPath(name), std::ios::binary) << bytes;
  }
  std::string ReadDiskFile(const std::string& name) {
    std::ifstream in(DiskPath(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool DiskFileExists(const std::string& name) { return std::filesystem::exists(DiskPath(name)); }

  SimPlatform sim;

 private:
  std::unique_ptr<Program> program_;
};

}  // namespace zarnok::testing
