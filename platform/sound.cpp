#include "platform/sound.h"

#include <algorithm>

namespace zarnok {

void Sound::emit(const SoundEvent& event) {
  for (SoundOutput* out : outputs_) out->play(event);
}

void Sound::forgetEnded(Nanos now) {
  while (!queue_.empty() && queue_.front().end() <= now) queue_.pop_front();
}

std::size_t Sound::queued() {
  forgetEnded(clock_.now());
  return queue_.size();
}

bool Sound::hasRoom(Nanos now, Nanos length) {
  forgetEnded(now);
  if (queue_.size() >= kQueueLimit) return false;
  return std::max(queue_end_, now) + length - now <= kQueueSpan;
}

void Sound::beep() { emit({SoundEvent::Kind::Beep, kBeepHz, clock_.now(), kBeepLength}); }

void Sound::tone(double hz, double ticks) {
  // The previous tone's end is this one's start, however late the wait came back.
  Nanos start = clock_.now();
  if (queue_end_ > start) {
    waits_.sleepUntil(queue_end_);
    start = queue_end_;
  }
  const Nanos length = TicksToNanos(std::max(0.0, ticks));
  queue_end_ = start + length;
  if (length == 0) return;
  const SoundEvent event{hz == kSilence ? SoundEvent::Kind::Pause : SoundEvent::Kind::Tone,
                         hz == kSilence ? 0 : hz, start, length};
  forgetEnded(start);
  queue_.push_back(event);
  emit(event);
}

bool Sound::enqueue(double hz, Nanos length) {
  const Nanos now = clock_.now();
  length = std::max<Nanos>(0, length);
  if (!hasRoom(now, length)) return false;
  const Nanos start = std::max(queue_end_, now);
  queue_end_ = start + length;
  if (length == 0) return true;
  const SoundEvent event{hz == kSilence ? SoundEvent::Kind::Rest : SoundEvent::Kind::Tone,
                         hz == kSilence ? 0 : hz, start, length};
  queue_.push_back(event);
  emit(event);
  return true;
}

Wake Sound::waitForQueueEnd(Wake wake) {
  while (clock_.now() < queue_end_) {
    const Wake woke = waits_.waitUntil(queue_end_, wake);
    if (woke != Wake::None) return woke;
  }
  return Wake::None;
}

Wake Sound::waitForRoom(Nanos length, Wake wake) {
  length = std::clamp<Nanos>(length, 0, kQueueSpan);
  for (;;) {
    const Nanos now = clock_.now();
    if (hasRoom(now, length)) return Wake::None;
    // Room comes once the first queued event has ended (when the queue is full) and the queue's
    // reach, with this event added, is back within the span.
    Nanos when = std::max(queue_end_, now) + length - kQueueSpan;
    if (queue_.size() >= kQueueLimit) when = std::max(when, queue_.front().end());
    const Wake woke = waits_.waitUntil(std::max(when, now + 1), wake);
    if (woke != Wake::None) return woke;
  }
}

void Sound::stop() {
  const Nanos now = clock_.now();
  queue_.clear();
  queue_end_ = now;
  for (SoundOutput* out : outputs_) out->silence(now);
}

bool Sound::queueTuneEvent(double hz, Nanos length) {
  if (length <= 0 || enqueue(hz, length)) return true;
  if (waitForRoom(length, Wake::Key) != Wake::None) return false;
  return enqueue(hz, length);
}

void Sound::playTune(std::string_view tune) {
  bool key_typed = false;
  ReadTune(tune, tune_, [&](const TuneStep& step) {
    switch (step.kind) {
      case TuneStep::Kind::Note:
        key_typed = !queueTuneEvent(step.hz, step.sounding) || !queueTuneEvent(kSilence, step.silent);
        break;
      case TuneStep::Kind::Rest:
        key_typed = !queueTuneEvent(kSilence, step.silent);
        break;
      case TuneStep::Kind::Background:
        // Foreground music before it has played by the time the tune goes on.
        if (tune_.foreground) key_typed = waitForQueueEnd(Wake::Key) != Wake::None;
        break;
      case TuneStep::Kind::Foreground:
        break;
    }
    return !key_typed;
  });
  if (!key_typed && tune_.foreground) waitForQueueEnd(Wake::Key);
}

}  // namespace zarnok
