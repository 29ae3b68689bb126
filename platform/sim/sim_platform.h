// The simulated machine for tests: a virtual clock that jumps ahead while the program waits,
// scripted keys, programmable remote peers on both serial lines (or any other device), printers
// that keep what they get, a disk in a temporary folder, a record of every sound, and fault
// injection.
//
// The program runs on its own thread, but never at the same time as the test: the test hands
// control over with runUntilIdle() and gets it back when the program waits for something that
// nothing scheduled will bring (or has ended). The program waits in the same wait core as on the
// host; its blocking step moves the virtual clock to the earliest deadline that a participant
// (a key, a byte, a peer's action, a device's timer) names. Everything is deterministic.
//
// A program that keeps polling and finding nothing without ever waiting fails at once: the
// program's thread gets a SimBusyLoop error, which runUntilIdle() throws in the test.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_line.h"

namespace zarnok {

class SimWorld;

// A printer that keeps what it is sent.
struct SimPrinterState {
  bool connected = true;
  int opens = 0;
  bool open = false;
  std::string printed;  // the bytes exactly as the program sent them
};

// A recorded sound that can be heard: a tone or the beep.
struct SimSound {
  Nanos at;
  double hz;
  Nanos duration;
  bool beep = false;
};

// Thrown into the program when it polls without ever waiting.
struct SimBusyLoop : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimPlatform {
 public:
  SimPlatform();
  ~SimPlatform();
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  Platform& platform();

  // --- the machine ---------------------------------------------------------------------------
  TextScreen& screen();
  SimLine& com1();
  SimLine& com2();
  // Puts another device behind a port (while the port is not open); the simulation's own line
  // stays reachable through com1()/com2(). Devices built for the simulation use clock().
  void setDevice(int port, SerialDevice& device);
  void setDevice(int port, std::unique_ptr<SerialDevice> device);
  // Something else that takes part in every wait (a peer with descriptors or timers of its own).
  void addParticipant(WaitParticipant& participant);
  Clock& clock();
  Events& waits();
  SimPrinterState& printer(int n = 1);
  FaultInjector& faults();
  const std::filesystem::path& diskFolder() const;  // every drive letter is this folder
  // Sounds so far that can be heard (tones and beeps); beeps() counts the beeps.
  const std::vector<SimSound>& sounds() const;
  int beeps() const;
  // Every sound event as the outputs got it: tones, rests and beeps with their start times.
  const std::vector<SoundEvent>& soundEvents() const;
  // Forgets the sounds recorded so far (for long runs that do not look at them).
  void clearSounds();
  // false: the machine's speaker plays beeps only (as --sound none or bell), so music takes no
  // time.
  void setMusicHeard(bool heard);
  Nanos now() const;
  // Every platform error the program's handler received, and the reasons noted for its exit.
  const std::vector<PlatformError>& errorsLogged() const;
  const std::vector<std::string>& exitNotes() const;
  // The time of day the clock shows at virtual time 0 (default "12:00:00" on "12-20-2026").
  void setClockStart(int hour, int minute, int second, int month = 12, int day = 20, int year = 2026);

  // A signal that asks the program to end (SIGTERM, SIGHUP, ...; 0: the terminal went away), as
  // the host hands it over: the program's next wait or keyboard poll ends its work. Safe to call
  // from a peer's responder while the program runs.
  void signal(int number);

  // --- keys ----------------------------------------------------------------------------------
  // Queues named keys ("Alt-D", "Shift-F1", "Enter", "x"), available at once (or after `delay`
  // from the current virtual time). An unknown name fails the test with an exception.
  void press(std::string_view name, Nanos delay = 0);
  // Queues each character of a text as a key.
  void type(std::string_view text, Nanos delay = 0);
  // Queues a raw key text (one character, or 0 and a scan code).
  void pressKeyText(const std::string& key_text, Nanos delay = 0);
  std::size_t keysPending() const;

  // --- running the program -------------------------------------------------------------------
  // Starts `program` on its own thread (it does not run until runUntilIdle).
  void start(std::function<void(Platform&)> program);
  // Lets the program run until it waits for something that nothing scheduled will bring, ends,
  // or the virtual clock would pass now + `limit`. Rethrows anything the program threw.
  void runUntilIdle(Nanos limit = 3600 * kNanosPerSecond);
  // Lets the program run while `span` of virtual time passes (the clock moves on even when the
  // program waits for input with nothing scheduled).
  void runFor(Nanos span);
  // Stops a program that has not ended (it is unwound on its thread).
  void stop();
  bool ended() const;
  int exitCode() const;

  // The visible screen, as UTF-8 text, for failure messages.
  std::string dump() const;

 private:
  std::unique_ptr<SimWorld> world_;
};

}  // namespace zarnok
