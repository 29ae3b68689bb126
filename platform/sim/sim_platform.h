// The simulated machine for tests: a virtual clock that jumps ahead while the program waits,
// scripted keys, programmable remote peers on both serial lines, printers that keep what they
// get, a disk in a temporary folder, and fault injection.
//
// The program runs on its own thread, but never at the same time as the test: the test hands
// control over with runUntilIdle() and gets it back when the program waits for input that
// nothing scheduled will bring (or has ended). Everything is deterministic.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/platform.h"

namespace zarnok {

class SimWorld;

// What happened on a simulated line, in order.
struct SimLineEvent {
  enum class Kind { Open, Close, Write, BreakOn, BreakOff };
  Nanos at;
  Kind kind;
  std::string data;  // the open string for Open, the bytes for Write
};

// A serial line with a programmable remote peer.
class SimLine final : public SerialDevice {
 public:
  using Responder = std::function<void(SimLine& line, std::string_view written)>;

  SimLine(SimWorld& world, std::string name) : world_(world), name_(std::move(name)) {}

  // --- the remote peer -----------------------------------------------------------------------
  // Bytes that arrive `delay` after the current virtual time (delivered once the port is open).
  void send(std::string_view bytes, Nanos delay = 0);
  // Called with every write of the program; may send() an answer.
  void setResponder(Responder responder) { responder_ = std::move(responder); }
  // Everything written comes back at once.
  void setLoopback(bool on) { loopback_ = on; }
  // A line that is not there: opening raises 68.
  void setPresent(bool present) { present_ = present; }
  // A transmitter that stays busy (for transmitter-empty tests).
  void setTransmitterBusy(bool busy) { transmitter_busy_ = busy; }

  // --- what the program did ------------------------------------------------------------------
  // All bytes written since the last clearWritten().
  const std::string& written() const { return written_; }
  void clearWritten() { written_.clear(); }
  const std::vector<SimLineEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  const SerialParams& openedWith() const { return params_; }
  bool breakOn() const { return break_on_; }
  // Bytes scheduled but not yet taken by the port.
  std::size_t pendingBytes() const { return incoming_.size(); }

  // --- SerialDevice --------------------------------------------------------------------------
  void open(const SerialParams& params) override;
  void close() override;
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override;
  void transmit(std::string_view bytes) override;
  void setBreak(bool on) override;
  bool transmitterEmpty() override { return !transmitter_busy_; }
  std::string describe() const override { return name_; }

  // When the next scheduled byte is due (kForever when none), for the world's waits.
  Nanos nextArrival() const;
  bool hasDueBytes() const;

 private:
  struct Arrival {
    Nanos at;
    std::uint8_t byte;
  };
  SimWorld& world_;
  std::string name_;
  std::deque<Arrival> incoming_;
  Responder responder_;
  bool loopback_ = false;
  bool present_ = true;
  bool open_ = false;
  bool break_on_ = false;
  bool transmitter_busy_ = false;
  SerialParams params_{};
  std::string written_;
  std::vector<SimLineEvent> events_;
};

// A printer that keeps what it is sent.
struct SimPrinterState {
  bool connected = true;
  int opens = 0;
  bool open = false;
  std::string printed;  // the bytes exactly as the program sent them
};

// A recorded sound.
struct SimSound {
  Nanos at;
  double hz;       // 0 for the beep
  Nanos duration;  // 0 for the beep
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
  SimPrinterState& printer(int n = 1);
  FaultInjector& faults();
  const std::filesystem::path& diskFolder() const;  // every drive letter is this folder
  // Sounds so far; beeps() counts the beeps.
  const std::vector<SimSound>& sounds() const;
  int beeps() const;
  Nanos now() const;
  // The time of day the clock shows at virtual time 0 (default "12:00:00" on "12-20-2026").
  void setClockStart(int hour, int minute, int second, int month = 12, int day = 20, int year = 2026);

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
  // Lets the program run until it waits for input that nothing scheduled will bring, ends, or
  // the virtual clock would pass now + `limit`. Rethrows anything the program threw.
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
