#include "platform/host/host_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_wait.h"
#include "platform/key_names.h"
#include "platform/serial.h"
#include "platform/wait_core.h"

namespace zarnok {
namespace {

constexpr Nanos kMs = 1'000'000;

// A line whose received bytes come through a pipe, so that poll() can watch it.
class PipeSerialDevice final : public SerialDevice {
 public:
  PipeSerialDevice() { EXPECT_EQ(::pipe2(fds_, O_NONBLOCK | O_CLOEXEC), 0); }
  ~PipeSerialDevice() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  void send(const std::string& bytes) { EXPECT_EQ(::write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  void open(const SerialParams&) override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override {
    const ssize_t n = ::read(fds_[0], dst, max);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
  }
  void transmit(std::string_view) override {}
  void setBreak(bool) override {}
  bool transmitterEmpty() override { return true; }
  int pollFd() const override { return fds_[0]; }
  std::string describe() const override { return "pipe"; }

 private:
  int fds_[2] = {-1, -1};
  bool open_ = false;
};

// A pseudo-terminal pair; what the program draws is collected from the master side.
class Pty {
 public:
  Pty(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    EXPECT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
  }
  ~Pty() {
    stopReading();
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  int slave() const { return slave_; }
  void type(const std::string& bytes) { ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
  void hangUp() {
    stopReading();
    ::close(master_);
    master_ = -1;
  }
  void startReading() {
    reader_ = std::thread([this] {
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        output_.append(buf, static_cast<std::size_t>(n));
      }
    });
  }
  // Waits up to a second for `text` to show up in what was drawn.
  bool drew(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (output_.find(text) != std::string::npos) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  void stopReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
  }
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string output_;
};

class HostConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);
    pty.startReading();
    console = std::make_unique<HostConsole>(screen, clock, pty.slave(), pty.slave());
    waits.setKeyboard(console.get());
    waits.setSerial(&serial);
    waits.addParticipant(*console);
    console->setWaits(&waits);
  }
  void TearDown() override { console.reset(); }

  Nanos elapsedSince(Nanos start) { return clock.now() - start; }
  // Runs `action` on another thread after `delay`.
  void later(Nanos delay, std::function<void()> action) {
    helper = std::thread([delay, action] {
      std::this_thread::sleep_for(std::chrono::nanoseconds(delay));
      action();
    });
  }
  ~HostConsoleTest() override {
    if (helper.joinable()) helper.join();
  }

  Pty pty{80, 25};
  TextScreen screen;
  FaultInjector faults;
  PipeSerialDevice line;
  std::unique_ptr<SerialDevice> no_line = MakeNoSerialDevice();
  SerialPort serial{line, *no_line, faults};
  HostClock clock;
  HostPollBlocker blocker{clock};
  WaitCore waits{clock, blocker};
  std::unique_ptr<HostConsole> console;
  std::thread helper;
};

TEST_F(HostConsoleTest, TypedKeysComeOutOfPollAsPcKeys) {
  EXPECT_EQ(console->poll(), "");
  pty.type("a\x1b[A\x1bOP\x03\x7f");
  waits.waitForInput(clock.now() + 2000 * kMs);
  std::vector<std::string> keys;
  for (int i = 0; i < 5; ++i) keys.push_back(console->waitKey());
  const std::vector<std::string> want = {"a", KeyTextForName("Up"), KeyTextForName("F1"), "\x03", "\b"};
  EXPECT_EQ(keys, want);
  EXPECT_FALSE(console->keyWaiting());
}

TEST_F(HostConsoleTest, LoneEscArrivesAfterThePause) {
  pty.type("\x1b");
  const Nanos start = clock.now();
  EXPECT_EQ(console->waitKey(), "\x1b");
  EXPECT_GE(elapsedSince(start), 30 * kMs);
}

TEST_F(HostConsoleTest, WaitForInputWakesForAKey) {
  later(30 * kMs, [this] { pty.type("k"); });
  const Nanos start = clock.now();
  waits.waitForInput(start + 5000 * kMs);
  EXPECT_LT(elapsedSince(start), 2000 * kMs);
  EXPECT_EQ(console->poll(), "k");
}

TEST_F(HostConsoleTest, WaitForInputWakesForSerialBytes) {
  serial.open("COM1:9600,N,8,1");
  later(30 * kMs, [this] { line.send("hello"); });
  const Nanos start = clock.now();
  waits.waitForInput(start + 5000 * kMs);
  EXPECT_LT(elapsedSince(start), 2000 * kMs);
  EXPECT_GT(serial.buffered(), 0u);
}

TEST_F(HostConsoleTest, WaitsEndAtTheDeadlineAndKeepDrainingTheLine) {
  serial.open("COM1:9600,N,8,1");
  Nanos start = clock.now();
  waits.waitForInput(start + 50 * kMs);
  EXPECT_GE(elapsedSince(start), 50 * kMs);
  EXPECT_LT(elapsedSince(start), 1000 * kMs);

  later(10 * kMs, [this] { line.send("during the pause"); });
  start = clock.now();
  waits.sleepUntil(start + 80 * kMs);
  EXPECT_GE(elapsedSince(start), 80 * kMs);
  EXPECT_EQ(serial.buffered(), std::string("during the pause").size());
}

TEST_F(HostConsoleTest, AWaitingKeyDoesNotTurnAWaitForABytesIntoASpin) {
  serial.open("COM1:9600,N,8,1");
  pty.type("k");
  waits.waitForInput(clock.now() + 2000 * kMs);
  ASSERT_TRUE(console->keyWaiting());
  auto cpu = [] {
    rusage use{};
    ::getrusage(RUSAGE_THREAD, &use);
    return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000L + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
  };
  const long cpu_before = cpu();
  const Nanos start = clock.now();
  EXPECT_EQ(waits.waitUntil(start + 200 * kMs, Wake::Byte), Wake::None);
  EXPECT_GE(elapsedSince(start), 200 * kMs);
  EXPECT_LT(cpu() - cpu_before, 50'000);  // microseconds: it slept
  EXPECT_EQ(console->poll(), "k");
}

// A flood keeps the program polling without ever waiting: keys still come in and frames go out.
TEST_F(HostConsoleTest, AProgramThatPollsWithoutWaitingStillSeesKeysAndDrawsFrames) {
  EXPECT_EQ(console->poll(), "");
  screen.write("busy");
  later(30 * kMs, [this] { pty.type("q"); });
  std::string key;
  const Nanos start = clock.now();
  while (key.empty() && elapsedSince(start) < 5000 * kMs) key = console->poll();
  EXPECT_EQ(key, "q");
  EXPECT_TRUE(pty.drew("busy"));
}

TEST_F(HostConsoleTest, DrawsTheVisiblePageWithCp437Glyphs) {
  screen.write("Hello \x01\xC9");
  console->flush();
  EXPECT_TRUE(pty.drew("Hello \u263A\u2554"));
}

TEST_F(HostConsoleTest, HungUpTerminalEndsTheProgramAfterTheKeysTypedBefore) {
  pty.type("z");
  waits.waitForInput(clock.now() + 2000 * kMs);
  pty.hangUp();
  EXPECT_EQ(console->poll(), "z");
  // The program's work ends as when a signal asks it to, so its files are written.
  try {
    console->waitKey();
    ADD_FAILURE() << "the wait went on";
  } catch (const StopRequested& s) {
    EXPECT_EQ(s.signal, 0);
  }
}

// A signal that ends the program is an event of the wait: it ends a wait at once (whatever the
// wait names) and the next keyboard poll, so the program ends in its own code.
TEST_F(HostConsoleTest, ASignalThatEndsTheProgramEndsItsWaitAndItsNextPoll) {
  const Nanos start = clock.now();
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ::kill(::getpid(), SIGTERM);
  }).detach();
  try {
    waits.sleepUntil(start + 5000 * kMs);
    ADD_FAILURE() << "the wait went on";
  } catch (const StopRequested& s) {
    EXPECT_EQ(s.signal, SIGTERM);
  }
  EXPECT_LT(elapsedSince(start), 2000 * kMs);
  EXPECT_THROW(console->poll(), StopRequested);
}

TEST_F(HostConsoleTest, ClockGivesTheTimeAndDateInThePcForms) {
  // '9' stands for any digit.
  auto shaped = [](const std::string& text, const std::string& shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
      if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    return true;
  };
  const std::string time_of_day = clock.timeOfDay(), date = clock.date();
  EXPECT_TRUE(shaped(time_of_day, "99:99:99")) << time_of_day;
  EXPECT_LE(std::stoi(time_of_day.substr(0, 2)), 23);
  EXPECT_TRUE(shaped(date, "99-99-9999")) << date;
  EXPECT_LE(std::stoi(date.substr(0, 2)), 12);
  const Nanos before = clock.now();
  waits.sleepUntil(before + 5 * kMs);
  EXPECT_GE(clock.now(), before + 5 * kMs);
}

TEST(HostConsoleSetupTest, RefusesTerminalsThatAreTooSmallOrNotTerminals) {
  ::setenv("TERM", "xterm-256color", 1);
  TextScreen screen;
  HostClock clock;
  for (auto [cols, rows] : {std::pair{79, 25}, std::pair{80, 24}}) {
    Pty pty(cols, rows);
    try {
      HostConsole console(screen, clock, pty.slave(), pty.slave());
      ADD_FAILURE() << "accepted " << cols << "x" << rows;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "zarnok needs a terminal of at least 80x25; this one is " +
                                           std::to_string(cols) + "x" + std::to_string(rows));
    }
  }
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_THROW(HostConsole(screen, clock, fds[0], fds[1]), std::runtime_error);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Every signal that ends a program gives the terminal back first: its modes, and the sequence
// that leaves full-screen mode.
// A signal that ends the program is handed to it (its next poll ends its work, and it ends in
// its own code, as main does: the console given back, then the signal raised again); a second
// signal before that ends it at once from the handler. Either way the terminal comes back.
TEST(HostConsoleSetupTest, TerminalComesBackWhenASignalEndsTheProgram) {
  ::setenv("TERM", "xterm-256color", 1);
  for (const bool twice : {false, true}) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGPROF, SIGVTALRM, SIGRTMIN + 2}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (twice ? ", twice" : ""));
      Pty pty(80, 25);
      pty.startReading();
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        {
          TextScreen screen;
          HostClock clock;
          HostConsole console(screen, clock, pty.slave(), pty.slave());
          HostPollBlocker blocker(clock);
          WaitCore waits(clock, blocker);
          console.setWaits(&waits);
          console.flush();  // the first screen is up: the terminal is in full-screen mode
          ::raise(sig);
          if (twice) ::raise(sig);  // the first was not taken yet: this one ends it here
          try {
            console.poll();
            ::_exit(3);  // the poll went on
          } catch (const StopRequested& s) {
            if (s.signal != sig) ::_exit(4);
          }
        }
        std::signal(sig, SIG_DFL);
        ::raise(sig);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
      EXPECT_EQ(WTERMSIG(status), sig);
      termios mode{};
      ASSERT_EQ(::tcgetattr(pty.slave(), &mode), 0);
      EXPECT_NE(mode.c_lflag & ICANON, 0u);
      EXPECT_NE(mode.c_lflag & ECHO, 0u);
      EXPECT_NE(mode.c_lflag & ISIG, 0u);
      EXPECT_TRUE(pty.drew("\x1b[?1049l"));  // full-screen mode left
    }
  }
}

}  // namespace
}  // namespace zarnok
