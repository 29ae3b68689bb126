// The real terminal as the program's console: it draws the text screen (our own frame renderer over terminfo), decodes the
// keys typed, and rings the bell.
//
// It takes part in every wait of the platform: its input descriptor and the window-size signal
// are watched, a lone ESC is settled when its pause is over, and the screen is drawn before the
// wait blocks. Screen output is batched: drawn before every blocking wait, and about every
// 16 ms while the program is busy polling. A poll reads no clock: a ticker says when the
// terminal is to be read again and the frame looked at.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/host/busy_ticker.h"
#include "platform/host/key_decoder.h"
#include "platform/keyboard.h"
#include "platform/text_screen.h"
#include "platform/wait_list.h"

namespace zarnok {

class HostConsoleGuard;
class HostConsoleTerminal;

class HostConsole final : public Keyboard, public WaitParticipant {
 public:
  static constexpr Nanos kFlushInterval = 16'000'000;
  // Keys decoded ahead of the program; past this many, typing waits in the terminal.
  static constexpr std::size_t kMaxQueuedKeys = 256;
  // While the program polls without waiting, the terminal is read at most this often.
  static constexpr Nanos kInputCheckInterval = 1'000'000;

  // Takes over the terminal on the descriptors. Throws std::runtime_error with a message for
  // the user when they are not a terminal or the terminal is smaller than 80x25.
  HostConsole(TextScreen& screen, Clock& clock, int in_fd = 0, int out_fd = 1);
  // Gives the terminal back as it was.
  ~HostConsole() override;
  HostConsole(const HostConsole&) = delete;
  HostConsole& operator=(const HostConsole&) = delete;

  // The wait that waitKey() blocks in.
  void setWaits(Events* waits) { waits_ = waits; }
  // How long a lone Esc waits for the key that makes it Alt.
  void setEscDelay(Nanos delay) { keys_.setEscDelay(delay); }

  // Keyboard. When the terminal has gone away (its input hung up) and every key typed before
  // has been taken, these end the program's work (StopRequested, signal 0); so does a signal
  // that asked it to end.
  std::string poll() override;
  std::string waitKey() override;
  bool keyWaiting() override;

  // WaitParticipant.
  void prepareWait(WaitList& list) override;
  void serviceWait(const WaitList& list) override;

  // Draws what changed on the screen now.
  void flush();
  // Rings the terminal's bell.
  void bell();

 private:
  void readInput();
  // While the program polls without waiting: the terminal read and the frame drawn when their
  // time has come.
  void serviceIfDue();
  void takeResize();
  void flushIfDue();
  void endIfHungUp();
  // The time the key decoder needs: only while it holds bytes back does the clock matter.
  Nanos keyTime();
  void takeStopSignal();

  TextScreen& screen_;
  Clock& clock_;
  Events* waits_ = nullptr;
  int in_fd_;
  std::unique_ptr<HostConsoleGuard> guard_;
  std::unique_ptr<HostConsoleTerminal> terminal_;
  KeyDecoder keys_;
  Nanos last_flush_ = 0;
  BusyTicker input_ticker_{kInputCheckInterval};
  int input_slot_ = -1;
  int resize_slot_ = -1;
  int stop_slot_ = -1;
  bool input_closed_ = false;
};

}  // namespace zarnok
