// The speaker: a bounded queue of tones, rests and beeps with their start times on the clock,
// played by any number of outputs (the simulation's record; the terminal bell; later ALSA, a WAV
// file).
//
// The PC's timing: a tone waits until every earlier tone has ended, then starts and returns at
// once; 32767 Hz is silence (a rest). So a silent tone of n ticks followed by any tone is a
// pause of n ticks, timed on the clock. The waits happen in the platform's wait, so keys typed
// meanwhile are kept and the screen is drawn.
//
// The tune player (playTune, the language in tune_player.h) queues notes in the background
// (enqueue, returning at once while there is room) or in the foreground (then waits for them
// with waitForQueueEnd). The queue holds at most kQueueLimit notes and rests that have not
// ended, and reaches at most kQueueSpan ahead of the clock, so a tune from outside cannot take
// unbounded memory; and every wait of the player ends at a key, so it cannot hold the program
// against the user.
#pragma once

#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/events.h"
#include "platform/text_screen.h"
#include "platform/tune_player.h"

namespace zarnok {

struct SoundEvent {
  // A rest is silence that belongs to music (a tune's pauses and the gaps between its notes); a
  // pause is a silent tone the program times itself by while it waits, which no recording keeps.
  enum class Kind { Tone, Rest, Pause, Beep };
  Kind kind;
  double hz;     // 0 for a rest
  Nanos start;   // on the platform clock
  Nanos length;
  Nanos end() const { return start + length; }
};

// Where sound goes. play() is called once for every event, as soon as it is queued (so its start
// may lie ahead); an output schedules it itself. silence() drops what has not been played.
class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual void play(const SoundEvent& event) = 0;
  virtual void silence(Nanos /*from*/) {}
  // False for an output that plays beeps only (the terminal's bell): music heard nowhere takes
  // no time.
  virtual bool playsMusic() const { return true; }
};

class Sound : public BeepSink {
 public:
  static constexpr double kSilence = 32767;
  static constexpr double kBeepHz = 800;
  static constexpr Nanos kBeepLength = 250'000'000;  // about a quarter second
  // Notes and rests queued and not yet ended.
  static constexpr std::size_t kQueueLimit = 64;
  // How far ahead of the clock the queue may reach.
  static constexpr Nanos kQueueSpan = 60 * kNanosPerSecond;
  // The longest a tune holds the program (its foreground play, or its wait for room in the
  // queue); then the rest of it is dropped and what is queued falls silent.
  static constexpr Nanos kLongestTuneHold = 30 * kNanosPerSecond;

  Sound(Clock& clock, Events& waits) : clock_(clock), waits_(waits) {}

  void addOutput(SoundOutput& output) { outputs_.push_back(&output); }

  // The console beep: 800 Hz for a quarter second, starting now. It neither waits for queued
  // tones nor delays them.
  void beep() override;
  // Waits for every earlier tone to end, then starts this one (a pause for kSilence) and returns.
  void tone(double hz, double ticks);
  // Plays a music string; the notes queue like tones. In the foreground it returns once they
  // have played, in the background once they are queued (waiting for room when the queue is
  // full). A key typed meanwhile ends the waiting: what is queued plays on, the rest of the tune
  // is dropped, and the key is left for the program. It holds the program kLongestTuneHold at
  // most; with no output that plays music it takes no time and queues nothing. Octave, length,
  // tempo, style and play mode carry over to the next tune.
  void playTune(std::string_view tune);

  // Background play: queues a tone or a rest (kSilence) after the last one and returns at once.
  // False, and nothing queued, when the queue is full (kQueueLimit or kQueueSpan).
  bool enqueue(double hz, Nanos length);
  // Foreground play: waits until every queued tone has ended, or until one of `wake` holds, or
  // `until`. Returns what ended the wait (Wake::None: the queue ran out, or `until` came).
  Wake waitForQueueEnd(Wake wake = Wake::None, Nanos until = kForever);
  // Waits until the queue can take an event of `length` (or one of `wake` holds, or `until`).
  Wake waitForRoom(Nanos length, Wake wake = Wake::None, Nanos until = kForever);
  // Ends whatever is queued now: the outputs fall silent and the queue is empty.
  void stop();

  // When the last queued tone ends.
  Nanos queueEnd() const { return queue_end_; }
  // Notes and rests queued that have not ended yet.
  std::size_t queued();

 private:
  void forgetEnded(Nanos now);
  bool hasRoom(Nanos now, Nanos length);
  void emit(const SoundEvent& event);
  // True when an output plays music.
  bool musicHeard() const;
  // Queues a note or rest of a tune, waiting for room until `until`; false when a key or
  // `until` ended the wait.
  bool queueTuneEvent(double hz, Nanos length, Nanos until);

  Clock& clock_;
  Events& waits_;
  std::vector<SoundOutput*> outputs_;
  std::deque<SoundEvent> queue_;  // notes and rests in start order
  Nanos queue_end_ = 0;
  TuneSettings tune_;
};

}  // namespace zarnok
