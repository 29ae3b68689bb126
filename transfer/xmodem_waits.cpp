#include "transfer/xmodem_waits.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "platform/keyboard.h"
#include "transfer/transmit_steps.h"

namespace zarnok {

namespace {

constexpr int kAltR = 19;
constexpr int kAltT = 20;

}  // namespace

std::string ReadWithTimeout(Program& p) {
  PlaceScope place(Place::Xmodem);
  // Each of the 73 one-tick pauses would end at the first byte; so the silence is counted
  // once, and the wait ends as soon as anything arrives. A key does not end it.
  // The wait returns at once when bytes are waiting already.
  p.pf.events.waitUntil(p.pf.clock.now() + TicksToNanos(kSilenceTicks), Wake::Byte);
  return ReadAllWaiting(p);
}

void PurgeInput(Program& p) {
  PlaceScope place(Place::Xmodem);
  auto& ch = p.pf.channels;
  for (int n; (n = ch.bytesWaiting(kSerialChannel)) > 0;) ch.read(kSerialChannel, n);
}

void CheckCancelKey(Program& p) {
  const std::string key = p.pf.keyboard.poll();
  const int scan = ScanCodeOf(key);
  if (scan == kAltR || scan == kAltT) p.st.AbortFlag = true;
}

void StartTimer(Program& p, XmodemTimer& timer) { timer.started = p.pf.clock.now(); }

Nanos TimerDeadline(Program& p, const XmodemTimer& timer) {
  return p.pf.clock.whenSecondsPassed(timer.started, kTimerSeconds);
}

bool TimerExpired(Program& p, const XmodemTimer& timer) { return p.pf.clock.now() >= TimerDeadline(p, timer); }

void CountRetry(Program& p, XmodemTimer& timer) {
  if (timer.retries < kRetryLimit) {
    StartTimer(p, timer);
    ++timer.retries;
  } else {
    p.st.AbortFlag = true;
  }
}

void SendToRemote(Program& p, std::string_view bytes) {
  PlaceScope place(Place::Xmodem);
  p.pf.channels.print(kSerialChannel, bytes);
}

}  // namespace zarnok
