// The built-in modem: a Hayes-style modem (with the PCjr internal modem's commands) behind the
// serial port, which dials telnet and SSH systems over the network instead of telephone numbers.
//
// Command state (no call, or a call put aside with "+++"): what the program writes is commands,
// echoed while echo is on; results come back as text. Data state: bytes pass both ways unchanged,
// all 256 values, through telnet (or as they are on a "raw:" call, or through an SSH session's
// shell channel), but for the program's own PCjr commands after the guard time of silence
// (CallCommandGuard). While an SSH call is made, the modem asks the user what a terminal would
// (an unknown host key, a password) and takes what the program writes as the answers. The modem
// reads the network in blocks of up to 64 KiB into a queue of its own and never takes more than
// that queue has room for, so a flood waits in the network and nothing is lost; the program's
// writes wait while the network takes nothing. Closing the port (dropping DTR) ends the call.
// Nothing blocks: look-ups, connections and timers are serviced in the platform's waits.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/modem/dial_target.h"
#include "platform/modem/modem_commands.h"
#include "platform/modem/modem_link.h"
#include "platform/modem/modem_settings.h"
#include "platform/modem/modem_timing.h"
#include "platform/modem/ssh_call.h"
#include "platform/receive_queue.h"
#include "platform/serial.h"

namespace zarnok {

class SshCall;
class SshLink;
class TelnetSession;

struct ModemConfig {
  // Received bytes come at the line's speed (10 bits a byte) rather than as fast as they arrive.
  bool pace = false;
  // The phonebook's text, read at every dial ("" when there is none).
  std::function<std::string()> phonebook;
  // The host keys SSH calls check and remember.
  KnownHostsStore known_hosts;
  // Where the modem tells what the user should be able to look up later (why a call failed).
  std::function<void(const std::string&)> log;
};

class Modem : public SerialDevice {
 public:
  // The modem's own text (echo, results) waiting for the port; more is dropped.
  static constexpr std::size_t kOutputLimit = 16 * 1024;
  // The program's bytes waiting for the network: a write waits while there are more.
  static constexpr std::size_t kSendHigh = 64 * 1024;
  // Above this much waiting for the network nothing more is read from it (a remote that never
  // reads cannot make its negotiations' replies pile up).
  static constexpr std::size_t kSendLimit = 256 * 1024;
  // What is read from the network ahead of the port, at most.
  static constexpr std::size_t kReadAhead = kNetworkReadAhead;
  // What is read from the network while a write waits, so a remote that writes while we write
  // is never stuck.
  static constexpr std::size_t kStashLimit = 1 << 20;
  // A write that the network takes nothing of for this long raises 24.
  static constexpr Nanos kStallTimeout = 10 * kNanosPerSecond;

  enum class State { Command, Dialing, Online, OnlineCommand };

  Modem(Clock& clock, ModemNetwork& network, ModemConfig config = {});
  ~Modem() override;

  State state() const { return state_; }
  const ModemSettings& settings() const { return settings_; }

  // SerialDevice
  void open(const SerialParams& params) override;
  void close() override;
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override;
  void transmit(std::string_view bytes) override;
  void setBreak(bool on) override;
  // Through telnet only once BINARY is agreed both ways.
  bool carriesEveryByte() const override;
  void askForEveryByte() override;
  bool transmitterEmpty() override { return pendingNetwork() == 0 && !call_commands_.holding(); }
  std::string describe() const override { return "built-in modem"; }
  std::string dialHint() const override { return "ATDT host:port"; }
  std::string_view terminalType() const override;
  void setWaits(Events* waits) override { waits_ = waits; }
  void prepareWait(WaitList& list, bool want_input) override;
  void serviceWait(const WaitList& list) override;
  bool hasEvent() override;

 private:
  // --- command state
  void commandByte(char c);
  void runAtLine(const std::string& line);
  void runPcjrLine(const std::string& line);
  // Runs one command; false when the line ends with it (a dial, going on line, a reset).
  bool runCommand(const ModemCommand& cmd);
  void dial(const std::string& dial_string);
  void hangUp();
  void result(ModemResult r);
  void say(std::string_view text);
  // --- calls
  void advance(Nanos now);
  void advanceSsh(Nanos now);
  void endSshCall(ModemResult r);
  void connected(Nanos now);
  void goOnline(Nanos now);
  void endCall();
  // --- data state
  // The program's data for the remote; above kSendHigh waiting, sendData waits for room.
  void sendData(std::string_view bytes);
  void queueData(std::string_view bytes);
  void waitForRoom();
  // One read of the network into incoming_, up to `limit` queued; returns the data added.
  std::size_t readNetwork(std::size_t limit);
  void stashFromNetwork();
  void flushNetwork();
  std::size_t pendingNetwork() const { return net_out_.size() - net_head_; }
  bool linkAlive() const;
  Nanos guardTime() const;

  Clock& clock_;
  ModemNetwork& network_;
  ModemConfig config_;
  Events* waits_ = nullptr;

  bool open_ = false;
  long speed_ = 300;
  State state_ = State::Command;
  ModemSettings settings_;
  CommandLineReader reader_;
  std::string last_line_;  // for A/
  std::string output_;     // echo and results for the port

  DialTarget target_;
  std::unique_ptr<ModemLink> link_;
  std::unique_ptr<TelnetSession> telnet_;  // none on a raw or SSH call
  SshLink* ssh_link_ = nullptr;            // link_ on an SSH call
  std::unique_ptr<SshCall> ssh_call_;      // while an SSH call is made
  Nanos dial_deadline_ = 0;
  EscapeGuard escape_;
  CallCommandGuard call_commands_;
  ReceivePacer pacer_;
  // Data taken from the network and not yet received: read ahead, or kept while a write waited.
  ReceiveQueue incoming_;
  std::string net_out_;  // bytes for the network, from net_head_ on
  std::size_t net_head_ = 0;
  bool transmit_waiting_ = false;
  bool want_input_ = false;  // what the port asked at the last wait
};

}  // namespace zarnok
