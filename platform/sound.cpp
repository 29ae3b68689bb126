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

Wake Sound::waitForQueueEnd(Wake wake, Nanos until) {
  while (clock_.now() < std::min(queue_end_, until)) {
    const Wake woke = waits_.waitUntil(std::min(queue_end_, until), wake);
    if (woke != Wake::None) return woke;
  }
  return Wake::None;
}

Wake Sound::waitForRoom(Nanos length, Wake wake, Nanos until) {
  length = std::clamp<Nanos>(length, 0, kQueueSpan);
  for (;;) {
    const Nanos now = clock_.now();
    if (hasRoom(now, length) || now >= until) return Wake::None;
    // Room comes once the first queued event has ended (when the queue is full) and the queue's
    // reach, with this event added, is back within the span.
    Nanos when = std::max(queue_end_, now) + length - kQueueSpan;
    if (queue_.size() >= kQueueLimit) when = std::max(when, queue_.front().end());
    const Wake woke = waits_.waitUntil(std::min(std::max(when, now + 1), until), wake);
    if (woke != Wake::None) return woke;
  }
}

void Sound::stop() {
  const Nanos now = clock_.now();
  queue_.clear();
  queue_end_ = now;
  for (SoundOutput* out : outputs_) out->silence(now);
}

bool Sound::musicHeard() const {
  return std::any_of(outputs_.begin(), outputs_.end(), [](const SoundOutput* out) { return out->playsMusic(); });
}

bool Sound::queueTuneEvent(double hz, Nanos length, Nanos until) {
  if (length <= 0 || enqueue(hz, length)) return true;
  if (waitForRoom(length, Wake::Key, until) != Wake::None || clock_.now() >= until) return false;
  return enqueue(hz, length);
}

void Sound::playTune(std::string_view tune) {
  // Music nobody hears only sets what the tune sets (octave, tempo, ...) for the next one.
  if (!musicHeard()) {
    ReadTune(tune, tune_, [](const TuneStep&) { return true; });
    return;
  }
  // A tune from the remote holds the program this long at most, whatever it asks for.
  const Nanos until = clock_.now() + kLongestTuneHold;
  bool ended = false;  // a key, or the longest hold
  ReadTune(tune, tune_, [&](const TuneStep& step) {
    switch (step.kind) {
      case TuneStep::Kind::Note:
        ended = !queueTuneEvent(step.hz, step.sounding, until) || !queueTuneEvent(kSilence, step.silent, until);
        break;
      case TuneStep::Kind::Rest:
        ended = !queueTuneEvent(kSilence, step.silent, until);
        break;
      case TuneStep::Kind::Background:
        // Foreground music before it has played by the time the tune goes on.
        if (tune_.foreground) ended = waitForQueueEnd(Wake::Key, until) != Wake::None || clock_.now() >= until;
        break;
      case TuneStep::Kind::Foreground:
        break;
    }
    return !ended;
  });
  if (!ended && tune_.foreground) waitForQueueEnd(Wake::Key, until);
  // Held as long as a tune may hold: what it queued stops with it.
  if (clock_.now() >= until) stop();
}

}  // namespace zarnok
