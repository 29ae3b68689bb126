// The speaker: the beep, and the tone queue with the PC's timing.
//
// A tone waits until every earlier tone has ended, then starts and returns at once; 32767 Hz
// is silence. So a silent tone of n ticks followed by any tone is a pause of n ticks.
#pragma once

#include <string_view>

#include "platform/clock.h"
#include "platform/text_screen.h"

namespace zarnok {

// Where sound goes: the host rings the terminal bell; the simulation records it.
class ToneSink {
 public:
  virtual ~ToneSink() = default;
  virtual void beep() = 0;
  // A tone of `hz` starting now for `duration`. Silent tones are not passed on.
  virtual void tone(double hz, Nanos start, Nanos duration) = 0;
};

class Sound : public BeepSink {
 public:
  static constexpr double kSilence = 32767;
  static constexpr double kBeepHz = 800;

  Sound(Clock& clock, ToneSink& sink) : clock_(clock), sink_(sink) {}

  // The console beep (about a quarter second at 800 Hz). It does not wait for queued tones.
  void beep() override;
  // Waits for every earlier tone to end, then starts this one and returns.
  void tone(double hz, double ticks);
  // Plays a music string; the notes queue like tones.
  void playTune(std::string_view tune);
  // When the last queued tone ends.
  Nanos queueEnd() const { return queue_end_; }

 private:
  Clock& clock_;
  ToneSink& sink_;
  Nanos queue_end_ = 0;
};

}  // namespace zarnok
