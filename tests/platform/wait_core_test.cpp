// The one wait of the platform, driven on the simulated machine: what ends a wait and what
// does not, the peers' line rates and timers, any device behind a port, and busy loops.
#include "platform/wait_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class WaitCoreTest : public ProgramTest {
 protected:
  Platform& pf() { return sim.platform(); }
  void OpenCom1() { pf().serial.open("COM1:9600,N,8,1"); }
  // Runs `routine` on the program's thread until it ends.
  void RunRoutine(std::function<void(Platform&)> routine) {
    StartRoutine([routine = std::move(routine)](Program& p) { routine(p.pf); });
    Run();
    ASSERT_TRUE(sim.ended()) << Screen();
  }
};

TEST_F(WaitCoreTest, OnlyWhatTheCallerNamesEndsAWait) {
  struct Case {
    const char* what;
    Wake on;
    bool key, byte;  // a key waiting from the start; a byte arriving after 3 ticks
    Wake want;
    int ticks;  // how long the wait lasted (its deadline is 10 ticks)
  };
  const Case cases[] = {
      {"a waiting key does not end a wait for a byte", Wake::Byte, true, false, Wake::None, 10},
      {"nor a pause", Wake::None, true, true, Wake::None, 10},
      {"a byte ends a wait for a byte as it arrives", Wake::Byte, true, true, Wake::Byte, 3},
      {"a waiting key ends a wait for a key at once", Wake::Key | Wake::Byte, true, true, Wake::Key, 0},
      {"a byte ends a wait for input", Wake::Key | Wake::Byte, false, true, Wake::Byte, 3},
  };
  for (const Case& c : cases) {
    SimPlatform fresh;
    fresh.platform().serial.open("COM1:9600,N,8,1");
    if (c.key) fresh.press("x");
    if (c.byte) fresh.com1().send("b", Ticks(3));
    Wake woke{};
    Nanos took = -1;
    fresh.start([&](Platform& pf) {
      woke = pf.events.waitUntil(Ticks(10), c.on);
      took = pf.clock.now();
    });
    fresh.runUntilIdle();
    EXPECT_EQ(woke, c.want) << c.what;
    EXPECT_EQ(took, Ticks(c.ticks)) << c.what;
    EXPECT_EQ(fresh.keysPending(), c.key ? 1u : 0u) << c.what;  // the key stays for later
  }
}

TEST_F(WaitCoreTest, APauseIsTimedOnTheClockWhileKeysAndBytesAreKept) {
  sim.press("a", Ticks(2));
  sim.com1().send("during", Ticks(4));
  std::string key;
  std::size_t buffered = 0;
  Nanos took = 0;
  RunRoutine([&](Platform& pf) {
    pf.serial.open("COM1:9600,N,8,1");
    const Nanos t0 = pf.clock.now();
    pf.sound.tone(Sound::kSilence, 18);
    pf.sound.tone(Sound::kSilence, 1);
    took = pf.clock.now() - t0;
    buffered = pf.serial.buffered();  // taken in while the pause went on
    key = pf.keyboard.poll();
  });
  EXPECT_EQ(took, Ticks(18));
  EXPECT_EQ(buffered, 6u);
  EXPECT_EQ(key, "a");
  ASSERT_EQ(sim.soundEvents().size(), 2u);  // both pauses reached the outputs
  EXPECT_EQ(sim.soundEvents()[0].kind, SoundEvent::Kind::Pause);
  EXPECT_TRUE(sim.sounds().empty());  // and nothing was heard
}

TEST_F(WaitCoreTest, TheTransmitterEmptiesAtTheLineRate) {
  sim.com1().setTransmitRate(30);  // 30 bytes a second
  Nanos took = 0;
  int status_before = 0, status_after = 0;
  RunRoutine([&](Platform& pf) {
    pf.serial.open("COM1:300,N,8,1");
    const Nanos t0 = pf.clock.now();
    pf.serial.write(std::string(15, 'p'));
    status_before = pf.serial.readRegister(SerialPort::kCom1LineStatus);
    pf.events.waitUntil(kForever, Wake::TransmitterEmpty);
    took = pf.clock.now() - t0;
    status_after = pf.serial.readRegister(SerialPort::kCom1LineStatus);
  });
  EXPECT_EQ(status_before & 0x60, 0);
  EXPECT_EQ(status_after & 0x60, 0x60);
  EXPECT_EQ(took, Seconds(0.5));
}

TEST_F(WaitCoreTest, APeersActionsRunAtTheirVirtualTimesOpenOrNot) {
  std::vector<Nanos> ran;
  sim.com1().after(Seconds(2), [&](SimLine& line) {
    ran.push_back(sim.now());
    line.send("hello");
  });
  sim.com1().after(Seconds(1), [&](SimLine&) { ran.push_back(sim.now()); });  // before the port opens
  std::string got;
  Nanos at = 0;
  RunRoutine([&](Platform& pf) {
    pf.events.sleepUntil(Seconds(1.5));
    pf.serial.open("COM1:9600,N,8,1");
    pf.events.waitForInput();
    at = pf.clock.now();
    got = pf.serial.read(255);
  });
  EXPECT_EQ(ran, (std::vector<Nanos>{Seconds(1), Seconds(2)}));
  EXPECT_EQ(at, Seconds(2));
  EXPECT_EQ(got, "hello");
}

TEST_F(WaitCoreTest, AStreamComesAtItsLineRateAndHonoursXoff) {
  sim.com1().stream(std::string(300, 's'), 100);  // 100 bytes a second
  std::vector<std::size_t> got;  // bytes in the buffer at 1, 2, 3 and 4 seconds
  RunRoutine([&](Platform& pf) {
    pf.serial.open("COM1:9600,N,8,1");
    pf.events.sleepUntil(Seconds(1));
    got.push_back(pf.serial.takeInAll());
    pf.serial.write("\x13");  // XOFF
    pf.events.sleepUntil(Seconds(2));
    got.push_back(pf.serial.takeInAll());
    pf.serial.write("\x11");  // XON
    pf.events.sleepUntil(Seconds(3));
    got.push_back(pf.serial.takeInAll());
    pf.events.sleepUntil(Seconds(10));
    got.push_back(pf.serial.takeInAll());
  });
  EXPECT_EQ(got, (std::vector<std::size_t>{100, 100, 200, 300}));
  EXPECT_FALSE(sim.com1().streaming());
}

// A device of the test's own: it answers "ring" a second after each write, by its own
// deadline, with no simulated line behind it.
class RingingDevice final : public SerialDevice {
 public:
  explicit RingingDevice(Clock& clock) : clock_(clock) {}
  void open(const SerialParams&) override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override {
    if (clock_.now() < ring_at_ || max < 4) return 0;
    ring_at_ = kForever;
    std::memcpy(dst, "ring", 4);
    return 4;
  }
  void transmit(std::string_view) override { ring_at_ = clock_.now() + kNanosPerSecond; }
  void setBreak(bool) override {}
  bool transmitterEmpty() override { return true; }
  std::string describe() const override { return "ringing"; }
  void prepareWait(WaitList& list, bool want_input) override {
    if (want_input) list.wakeBy(ring_at_);
  }

 private:
  Clock& clock_;
  Nanos ring_at_ = kForever;
  bool open_ = false;
};

TEST_F(WaitCoreTest, AnyDeviceCanStandBehindAPortAndDriveTheClock) {
  sim.setDevice(1, std::make_unique<RingingDevice>(sim.clock()));
  std::string got;
  Nanos at = 0;
  RunRoutine([&](Platform& pf) {
    pf.serial.open("COM1:9600,N,8,1");
    pf.serial.write("ATD\r");
    pf.events.waitForInput();
    at = pf.clock.now();
    got = pf.serial.read(10);
  });
  EXPECT_EQ(got, "ring");
  EXPECT_EQ(at, kNanosPerSecond);
}

TEST_F(WaitCoreTest, ALineThatOverrunsLosesWhatFindsNoRoomAndReportsItOnce) {
  sim.com1().setOverruns(true);
  OpenCom1();
  sim.com1().send(std::string(5000, 'o'));
  StartRoutine([](Program& p) { p.pf.events.sleepUntil(Ticks(1)); });  // the port fills meanwhile
  Run();
  SerialPort& port = pf().serial;
  try {
    port.bytesWaiting();
    ADD_FAILURE() << "no overflow reported";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.number(), err::kCommBufferOverflow);
  }
  std::size_t kept = 0;
  while (port.bytesWaiting() > 0) kept += port.read(255).size();
  EXPECT_EQ(kept, SerialPort::kBufferSize);
  EXPECT_EQ(sim.com1().pendingBytes(), 0u);  // the rest is gone
}

TEST_F(WaitCoreTest, ABusyLoopFailsItsTestAtOnceWithAClearMessage) {
  StartRoutine([](Program& p) {
    for (;;) p.pf.keyboard.poll();  // never waits
  });
  const auto started = std::chrono::steady_clock::now();
  try {
    Run();
    ADD_FAILURE() << "the busy loop went unnoticed";
  } catch (const SimBusyLoop& e) {
    EXPECT_NE(std::string(e.what()).find("without waiting (a busy loop)"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
}  // namespace zarnok::testing
