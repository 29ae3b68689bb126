#include "dialing/redial.h"

#include <algorithm>
#include <string>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/status_line.h"
#include "dialing/dialing.h"

namespace zarnok {

namespace {

constexpr double kWaitPauseTicks = 35;
constexpr int kTailLength = 3;  // carried over so that an answer split between passes is found

enum class Outcome { KeyPressed, Busy, Connected };

// Polls the keyboard once; a waiting key is read and thrown away.
bool KeyPressed(Program& p) { return !p.pf.keyboard.poll().empty(); }

// 12000 / speed ticks: 40 at 300 baud, 10 at 1200, about the time a few characters take to come.
double ReadPauseTicks(Program& p) {
  double speed = NumericValue(p.st.BaudRate);
  // The speed text can only fail to be a number when the port was opened with another one.
  if (!(speed > 0)) speed = static_cast<double>(p.pf.serial.params().speed);
  return 12000.0 / speed;
}

// What the modem sent in this pass: the bytes waiting, then what followed within one more pause,
// with bit 7 cleared.
std::string ReadModemText(Program& p, double pause) {
  auto& ch = p.pf.channels;
  std::string text = ch.read(kSerialChannel, ch.bytesWaiting(kSerialChannel));
  Pause(p, pause);
  if (const int more = ch.bytesWaiting(kSerialChannel); more > 0) text += ch.read(kSerialChannel, more);
  for (char& c : text) c = static_cast<char>(c & 0x7F);
  return text;
}

// Polls until a key, a busy or no-answer report, or the connect prompt.
Outcome AwaitAnswer(Program& p, std::string& tail) {
  const double pause = ReadPauseTicks(p);
  for (;;) {
    if (KeyPressed(p)) return Outcome::KeyPressed;
    Pause(p, pause);
    if (p.pf.channels.bytesWaiting(kSerialChannel) == 0) continue;
    const std::string text = ReadModemText(p, pause);
    Print(p, text);
    const std::string window = tail + text;
    tail = window.substr(window.size() - std::min<std::size_t>(kTailLength, window.size()));
    for (std::string_view busy : {"BUSY", "NO C", "NO A"}) {
      if (window.find(busy) != std::string::npos) return Outcome::Busy;
    }
    if (window.find(p.st.ConnectPrompt) != std::string::npos) {
      p.st.ConnectTime = p.pf.clock.timeOfDay();
      return Outcome::Connected;
    }
  }
}

// The wait before the next attempt: RedialDelay - 1 pauses, at least one. True when a key ended it.
bool WaitBeforeNextAttempt(Program& p) {
  for (int pauses = 1;; ) {
    Pause(p, kWaitPauseTicks);
    if (KeyPressed(p)) return true;
    if (++pauses >= p.st.RedialDelay) return false;
  }
}

void Attempt(Program& p) {
  p.pf.sound.tone(5000, 2);
  PrintLine(p, "===REDIALING " + p.st.LastDialedName + " at " + p.pf.clock.timeOfDay());
  SendDialCommand(p);
}

// The alarm until a key, then the message.
void Connected(Program& p) {
  auto& sound = p.pf.sound;
  p.st.StatusText = " REMOTE COMPUTER ON LINE  *** HIT ANY KEY TO PROCEED ***";
  ShowStatusMessage(p);
  for (;;) {
    sound.tone(600, 4);
    sound.tone(900, 4);
    if (KeyPressed(p)) break;
    sound.tone(600, 4);
    sound.tone(900, 4);
  }
  PrintLine(p);
  PrintLine(p, "===CONNECTED WITH " + p.st.LastDialedName);
  RefreshLine25(p);
}

// A key ended the redial: two carriage returns stop a modem that is still dialing.
void Terminate(Program& p) {
  p.pf.channels.print(kSerialChannel, "\r\r");
  p.pf.screen.clear();
  Beep(p);
  PrintLine(p, "===REDIAL TERMINATED...back in terminal mode");
  PrintLine(p, kProceedMessage);
  RefreshLine25(p);
}

}  // namespace

void RedialLastNumber(Program& p) {
  if (p.st.LastNumber.empty()) {
    Beep(p);
    PrintLine(p, "(nothing to redial)");
    PrintLine(p, kProceedMessage);
    return;
  }
  Redial(p);
}

void Redial(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::Redial);
  p.pf.screen.clear();
  st.StatusText = " Redialing...  *** HIT ANY KEY TO TERMINATE ***  (redial started at " +
                  p.pf.clock.timeOfDay() + ")";
  ShowStatusMessage(p);
  std::string tail;
  for (;;) {
    Attempt(p);
    const Outcome outcome = AwaitAnswer(p, tail);
    if (outcome == Outcome::Connected) return Connected(p);
    if (outcome == Outcome::KeyPressed || WaitBeforeNextAttempt(p)) return Terminate(p);
  }
}

}  // namespace zarnok
