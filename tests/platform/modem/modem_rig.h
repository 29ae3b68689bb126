// The built-in modem behind a serial port, on a virtual clock that jumps to the next deadline
// whenever the port waits, with a simulated network behind it. Tests write to the port and read
// what comes back as the program would.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/faults.h"
#include "platform/modem/modem.h"
#include "platform/serial.h"
#include "platform/sim/sim_network.h"
#include "platform/wait_core.h"

namespace zarnok::testing {

inline Nanos Secs(double s) { return static_cast<Nanos>(s * kNanosPerSecond); }

class VirtualClock final : public Clock {
 public:
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return 0; }
  void set(Nanos t) { now_ = t; }

 public:
  std::tm civilTime(std::int64_t epoch_seconds) const override {
    const time_t t = static_cast<time_t>(epoch_seconds);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    return tm;
  }

 private:
  Nanos now_ = 0;
};

// Waiting moves the clock to the deadline; a wait with none is a test that waits for nothing.
class JumpingBlocker final : public WaitBlocker {
 public:
  explicit JumpingBlocker(VirtualClock& clock) : clock_(clock) {}
  void block(WaitList&, Nanos until) override {
    if (until == kForever) throw std::logic_error("the port waits for something that never comes");
    clock_.set(std::max(clock_.now(), until));
  }

 private:
  VirtualClock& clock_;
};

class ModemRig : public ::testing::Test {
 public:
  static constexpr const char* kHost = "bbs.example.org";
  static constexpr int kPort = 23;

  ModemRig() { reset({}); }

  // A new modem with `config` (its phonebook is phonebook_ unless the config has its own), on a
  // new network.
  void reset(ModemConfig config) {
    if (!config.phonebook) config.phonebook = [this] { return phonebook_; };
    if (port_ != nullptr) port_->close();
    port_.reset();
    modem_.reset();
    net_ = std::make_unique<SimNetwork>(clock_);
    modem_ = std::make_unique<Modem>(clock_, *net_, std::move(config));
    port_ = std::make_unique<SerialPort>(*modem_, *none_, faults_);
    waits_.setSerial(port_.get());
    port_->setWaits(&waits_);
    port_->open("COM1:300,N,8,1,CS,DS");
  }

  Modem& modem() { return *modem_; }
  SimNetwork& net() { return *net_; }
  SerialPort& port() { return *port_; }
  Nanos now() { return clock_.now(); }

  // Writes to the modem as the program does.
  void Write(std::string_view bytes) { port_->write(bytes); }
  // Everything the modem says within `seconds` of virtual time.
  std::string ReadFor(double seconds) {
    const Nanos end = clock_.now() + Secs(seconds);
    std::string got;
    for (;;) {
      const int waiting = port_->bytesWaiting();
      if (waiting > 0) {
        got += port_->read(waiting);
        continue;
      }
      if (clock_.now() >= end) return got;
      waits_.waitUntil(end, Wake::Byte);
    }
  }
  // A command line and what the modem says within a second.
  std::string Command(std::string_view line) {
    Write(std::string(line) + "\r");
    return ReadFor(1);
  }
  // Dials the service at kHost and reads until the connection is made.
  std::string DialService(double answer = 0) {
    net_->listen(kHost, kPort).setAnswerDelay(Secs(answer));
    return Command("ATDT " + std::string(kHost) + ":" + std::to_string(kPort));
  }
  SimRemote& remote() { return net_->listen(kHost, kPort); }

  VirtualClock clock_;
  JumpingBlocker blocker_{clock_};
  WaitCore waits_{clock_, blocker_};
  FaultInjector faults_;
  std::unique_ptr<SerialDevice> none_ = MakeNoSerialDevice();
  std::string phonebook_;
  std::unique_ptr<SimNetwork> net_;
  std::unique_ptr<Modem> modem_;
  std::unique_ptr<SerialPort> port_;
};

// Verbose results as the modem frames them.
inline std::string Framed(const std::string& word) { return "\r\n" + word + "\r\n"; }

}  // namespace zarnok::testing
