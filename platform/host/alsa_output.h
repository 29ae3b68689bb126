// Sound through ALSA's playback device ("default" reaches PulseAudio and PipeWire too): square
// waves at the sound queue's times, the beep beside them.
//
// The program never waits for the device: every sound is handed to a thread of this output,
// which writes the samples (blocking in ALSA, sleeping while nothing plays). What is written
// lags the clock a little, so a tone queued now is not already behind the device; a device that
// falls behind loses what it missed (the stream starts again from the clock), and a device that
// fails drops sound for the rest of the run. Sound is dropped, never text.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/sound.h"

namespace zarnok {

class AlsaOutput final : public SoundOutput {
 public:
  // How far behind the clock the samples written stand.
  static constexpr Nanos kLag = 120'000'000;

  // Opens the device without waiting for it and starts feeding it; nullptr, with the reason in
  // `why`, when it cannot be opened.
  static std::unique_ptr<AlsaOutput> Open(const std::string& device, Clock& clock, std::string* why);
  ~AlsaOutput() override;
  AlsaOutput(const AlsaOutput&) = delete;
  AlsaOutput& operator=(const AlsaOutput&) = delete;

  void play(const SoundEvent& event) override;
  void silence(Nanos from) override;

  // Waits until everything handed over has been written to the device (and the device has
  // drained it), at most `timeout`; false when that did not come.
  bool waitUntilPlayed(std::chrono::milliseconds timeout);

  // Why the device stopped playing ("" while it plays on).
  std::string problem() const;

 private:
  struct Impl;
  explicit AlsaOutput(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarnok
