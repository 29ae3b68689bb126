// The real terminal as the program's console: it draws the text screen (ncursesw), decodes the
// keys typed, keeps the time, rings the bell, and is the place where the program waits.
//
// Every wait blocks in poll() on the keyboard, the open serial line and the window-size signal,
// and keeps moving received bytes into the serial buffer while it waits. Screen output is
// batched: it is drawn before every blocking wait, and about every 16 ms while the program is
// busy polling.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/host/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/serial.h"
#include "platform/sound.h"
#include "platform/text_screen.h"

namespace zarnok {

class HostConsoleGuard;
class HostConsoleTerminal;

class HostConsole final : public Keyboard, public Events, public Clock, public ToneSink {
 public:
  static constexpr Nanos kFlushInterval = 16'000'000;
  // Keys decoded ahead of the program; past this many, typing waits in the terminal.
  static constexpr std::size_t kMaxQueuedKeys = 256;

  // Takes over the terminal on the descriptors. Throws std::runtime_error with a message for
  // the user when they are not a terminal or the terminal is smaller than 80x25.
  HostConsole(TextScreen& screen, SerialPort& serial, int in_fd = 0, int out_fd = 1);
  // Gives the terminal back as it was.
  ~HostConsole() override;
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  // Keyboard. When the terminal has gone away (its input hung up) and every key typed before
  // has been taken, these end the program (ProgramExit with code 1).
  std::string poll() override;
  std::string waitKey() override;
  bool keyWaiting() override;

  // Events.
  void waitForInput(Nanos deadline = kForever) override;

  // Clock.
  Nanos now() override;
  void sleepUntil(Nanos deadline) override;
  std::string timeOfDay() override;
  std::string date() override;

  // ToneSink: the bell; tones are not played on the host.
  void beep() override;
  void tone(double hz, Nanos start, Nanos duration) override;

  // Draws what changed on the screen now.
  void flush();

 private:
  void wait(Nanos deadline, bool key_wakes, bool serial_wakes);
  void block(Nanos until);
  void readInput();
  void takeResize();
  void flushIfDue();
  void endIfHungUp();

  TextScreen& screen_;
  SerialPort& serial_;
  int in_fd_;
  std::unique_ptr<HostConsoleGuard> guard_;
  std::unique_ptr<HostConsoleTerminal> terminal_;
  KeyDecoder keys_;
  Nanos last_flush_ = 0;
  Nanos serial_quiet_until_ = 0;  // a hung-up serial descriptor is left out of poll() until then
  bool input_closed_ = false;
};

}  // namespace zarnok
