// The whole program on the simulated machine, past its first screen into the terminal loop, for
// the targets that drive it with keys and with what the remote sends.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "core/base/program.h"
#include "core/startup.h"
#include "platform/sim/sim_platform.h"

namespace zarnok::fuzz {

inline void Check(bool ok) {
  if (!ok) std::abort();
}

class RunningProgram {
 public:
  // `before` prepares the machine (the data files on its disk) before the program starts.
  explicit RunningProgram(const std::function<void(RunningProgram&)>& before = {})
      : program_(std::make_unique<Program>(sim.platform())) {
    if (before) before(*this);
    sim.press("Enter");
    sim.start([this](Platform&) { RunProgram(*program_); });
    run();
  }
  ~RunningProgram() { sim.stop(); }

  // Until the program waits for what nothing scheduled will bring (at most an hour of its time).
  void run() { sim.runUntilIdle(); }
  void press(std::string_view key) {
    sim.press(key);
    run();
  }
  // A prompt's answer: the text, then Enter.
  void answer(std::string_view text) {
    sim.type(text);
    press("Enter");
  }
  SharedState& st() { return program_->st; }
  void writeFile(const std::string& name, std::string_view bytes) {
    std::ofstream(sim.diskFolder() / name, std::ios::binary) << bytes;
  }
  std::string readFile(const std::string& name) {
    std::ifstream in(sim.diskFolder() / name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool screenShows(std::string_view text) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      if (sim.screen().rowText(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The cursor is on the screen and no error was non-recoverable (a fault of the program itself
  // the simulation throws, so it fails the run by itself).
  void checkScreen() {
    Check(sim.screen().row() >= 1 && sim.screen().row() <= TextScreen::kRows);
    Check(sim.screen().col() >= 1 && sim.screen().col() <= TextScreen::kCols);
    for (const std::string& note : sim.exitNotes()) Check(note.find("NON-RECOVERABLE") == std::string::npos);
  }

  SimPlatform sim;

 private:
  std::unique_ptr<Program> program_;
};

// What the remote sends, from fuzz input: pieces of [pause][length][bytes], each pause a
// multiple of 20 ms (up to about 5 s) after the piece before. A pause byte of 255 presses one of
// `keys` instead (chosen by the length byte), when there are any. Returns the bytes sent, in
// order; `last` gets the time of the last piece from now.
inline std::string ScheduleRemote(SimPlatform& sim, std::string_view input,
                                  std::initializer_list<std::string_view> keys = {}, Nanos* last = nullptr) {
  std::string sent;
  Nanos at = 0;
  for (std::size_t i = 0; i + 1 < input.size();) {
    const auto pause = static_cast<std::uint8_t>(input[i]);
    const auto length = static_cast<std::uint8_t>(input[i + 1]);
    i += 2;
    at += static_cast<Nanos>(pause % 255) * 20'000'000;
    if (pause == 255 && keys.size() > 0) {
      sim.press(keys.begin()[length % keys.size()], at);
      continue;
    }
    const std::string_view piece = input.substr(i, length);
    i += piece.size();
    sim.com1().send(piece, at);
    sent += piece;
  }
  if (last != nullptr) *last = at;
  return sent;
}

}  // namespace zarnok::fuzz
