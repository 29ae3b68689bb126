// The waits and timers both XMODEM directions share: reading the line with the four-second
// silence limit, emptying it, the two cancel keys, and the ten-second timer with its retries.
//
// Nothing here spins: a wait blocks in the platform until what may end it happens. The timer
// counts the clock's whole seconds (HH:MM:SS), as the time of day shows them, so its deadline is
// known when it starts.
#pragma once

#include <string>

#include "core/base/program.h"

namespace zarnok {

// Clock ticks of silence after which ReadWithTimeout gives up (about 4 seconds).
inline constexpr int kSilenceTicks = 73;
// Seconds of the timer.
inline constexpr int kTimerSeconds = 10;
// Periods of the timer counted before CountRetry gives up.
inline constexpr int kRetryLimit = 9;

struct XmodemTimer {
  Nanos started = 0;  // the clock when StartTimer read it
  int retries = 0;
};

// Whatever is waiting; otherwise the first bytes to arrive within 73 ticks of silence (returned
// as soon as they arrive); "" when none came.
std::string ReadWithTimeout(Program& p);
// Reads and drops bytes until none is waiting.
void PurgeInput(Program& p);
// Polls the keyboard once: Alt-R or Alt-T sets AbortFlag; any other key is dropped.
void CheckCancelKey(Program& p);

void StartTimer(Program& p, XmodemTimer& timer);
// When the timer's ten seconds have passed.
Nanos TimerDeadline(Program& p, const XmodemTimer& timer);
bool TimerExpired(Program& p, const XmodemTimer& timer);
// Below the limit: the timer starts again and one more retry is counted; at it, AbortFlag is set.
void CountRetry(Program& p, XmodemTimer& timer);

// Writes protocol bytes to the line.
void SendToRemote(Program& p, std::string_view bytes);

}  // namespace zarnok
