#include "platform/sound.h"

#include <algorithm>

namespace zarnok {

void Sound::beep() { sink_.beep(); }

void Sound::tone(double hz, double ticks) {
  if (queue_end_ > clock_.now()) clock_.sleepUntil(queue_end_);
  const Nanos start = clock_.now();
  const Nanos duration = TicksToNanos(std::max(0.0, ticks));
  queue_end_ = start + duration;
  if (hz != kSilence && duration > 0) sink_.tone(hz, start, duration);
}

void Sound::playTune(std::string_view) {
  // Music strings are not played yet; they take no time.
}

}  // namespace zarnok
