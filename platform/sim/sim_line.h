// A simulated serial line with a programmable remote peer, for tests.
//
// The peer can schedule bytes at virtual times, answer what the program writes, stream bytes on
// demand at a line rate (holding off while the program's XOFF is in force), and run actions of
// its own at virtual times. The line can be made to lose what arrives while the receive buffer
// is full, as a real serial port does, and to take time to send what the program writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/serial.h"

namespace zarnok {

// What happened on a simulated line, in order.
struct SimLineEvent {
  enum class Kind { Open, Close, Write, BreakOn, BreakOff };
  Nanos at;
  Kind kind;
  std::string data;  // the open string for Open, the bytes for Write
};

class SimLine final : public SerialDevice {
 public:
  using Responder = std::function<void(SimLine& line, std::string_view written)>;
  // Gives up to `max` more bytes of a stream ("" when it has ended).
  using Source = std::function<std::string(std::size_t max)>;
  using Action = std::function<void(SimLine& line)>;

  SimLine(Clock& clock, std::string name) : clock_(clock), name_(std::move(name)) {}

  // --- the remote peer -----------------------------------------------------------------------
  // Bytes that arrive `delay` after the current virtual time (delivered once the port is open).
  void send(std::string_view bytes, Nanos delay = 0);
  // A stream that arrives at `bytes_per_second` from now on, asked for bytes only as the line
  // carries them. With `honours_xoff`, it stops while the program's XOFF (19) is in force and
  // goes on after its XON (17). Replaces any stream before.
  void setSource(Source source, double bytes_per_second, bool honours_xoff = true);
  // A fixed text as such a stream.
  void stream(std::string text, double bytes_per_second, bool honours_xoff = true);
  // True while a stream is set that has not ended.
  bool streaming() const { return static_cast<bool>(source_); }
  // Runs `action` when the virtual clock reaches now + `delay` (the clock stops there; actions
  // due together run in the order they were set). Runs whether or not the port is open.
  void after(Nanos delay, Action action);
  // Called with every write of the program; may send() an answer.
  void setResponder(Responder responder) { responder_ = std::move(responder); }
  // Everything written comes back at once.
  void setLoopback(bool on) { loopback_ = on; }
  // A line that is not there: opening raises 68.
  void setPresent(bool present) { present_ = present; }
  // A transmitter that stays busy until this is cleared (for transmitter-empty tests).
  void setTransmitterBusy(bool busy) { transmitter_busy_ = busy; }
  // What the program writes takes this long to leave (0: at once, the default).
  void setTransmitRate(double bytes_per_second) { tx_rate_ = bytes_per_second; }
  // Bytes that arrive while the receive buffer is full are lost, as on a real serial port
  // (the port reports error 69); by default the line holds them back until there is room.
  void setOverruns(bool on) { overruns_ = on; }
  // True while the program's XOFF is in force (its last flow-control byte was XOFF).
  bool heldByXoff() const { return xoff_; }

  // --- what the program did ------------------------------------------------------------------
  // All bytes written since the last clearWritten().
  const std::string& written() const { return written_; }
  void clearWritten() { written_.clear(); }
  const std::vector<SimLineEvent>& events() const { return events_; }
  void clearEvents() { events_.clear(); }
  const SerialParams& openedWith() const { return params_; }
  bool breakOn() const { return break_on_; }
  // Bytes scheduled with send() but not yet taken by the port.
  std::size_t pendingBytes() const { return pending_; }
  // When the next scheduled byte is due (kForever when none is scheduled after now).
  Nanos nextArrival() const;

  // --- the simulation's hooks ----------------------------------------------------------------
  // Called whenever the program looks at the line and finds nothing (no byte, a busy
  // transmitter), and when it finds something; for the world's busy-loop check.
  void setPollHooks(std::function<void()> found_nothing, std::function<void()> found_something);
  // The earliest pending action (kForever when none), and running the due ones.
  Nanos nextAction() const { return actions_.empty() ? kForever : actions_.begin()->first; }
  void runDueActions();

  // --- SerialDevice --------------------------------------------------------------------------
  void open(const SerialParams& params) override;
  void close() override;
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override;
  void transmit(std::string_view bytes) override;
  void setBreak(bool on) override;
  bool transmitterEmpty() override;
  std::string describe() const override { return name_; }
  bool canOverrun() const override { return overruns_; }
  void prepareWait(WaitList& list, bool want_input) override;
  void serviceWait(const WaitList& list) override;

 private:
  std::size_t takeScheduled(std::uint8_t* dst, std::size_t max, Nanos now);
  std::size_t takeStreamed(std::uint8_t* dst, std::size_t max, Nanos now);
  void noteFlowControl(std::string_view bytes);
  Nanos streamInterval() const;

  Clock& clock_;
  std::string name_;
  // Scheduled bytes by arrival time; the first segment may be partly taken.
  std::map<Nanos, std::string> incoming_;
  std::size_t front_taken_ = 0;
  std::size_t pending_ = 0;
  Source source_;
  double source_rate_ = 0;
  bool source_honours_xoff_ = true;
  Nanos source_next_ = 0;  // when the stream's next byte arrives
  bool xoff_ = false;
  std::multimap<Nanos, Action> actions_;
  Responder responder_;
  std::function<void()> found_nothing_;
  std::function<void()> found_something_;
  bool loopback_ = false;
  bool present_ = true;
  bool open_ = false;
  bool break_on_ = false;
  bool transmitter_busy_ = false;
  bool overruns_ = false;
  double tx_rate_ = 0;
  Nanos tx_done_ = 0;  // when what was written has left
  SerialParams params_{};
  std::string written_;
  std::vector<SimLineEvent> events_;
};

}  // namespace zarnok
