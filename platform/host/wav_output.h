// Everything the speaker plays, rendered into a WAV file (16-bit mono PCM at 44100 Hz): tones
// as square waves one after another in the order they are played, a tune's rests as silence of
// their length, the beep as its 800 Hz quarter second. The program's own pauses (silent tones
// while it waits) and the time between sounds are left out. The file is complete after
// every sound (its header is brought up to date each time), so it is whole however the program
// ends.
//
// A beep that starts while the one before it still sounds (a burst of bell characters) makes
// that one last until it ends, rather than adding a quarter second of its own: the file grows
// no faster than sound is played.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sound.h"

namespace zarnok {

class WavOutput final : public SoundOutput {
 public:
  // Creates or empties the file; throws std::runtime_error (with the reason) when it cannot.
  explicit WavOutput(const std::string& path);
  ~WavOutput() override;
  WavOutput(const WavOutput&) = delete;
  WavOutput& operator=(const WavOutput&) = delete;

  void play(const SoundEvent& event) override;

  // The first failure to write, "" while there is none (sound is then dropped).
  const std::string& problem() const { return problem_; }

 private:
  void append(double hz, std::int64_t first, std::int64_t count);
  void writeHeader();
  void fail(const std::string& what);

  std::string path_;
  int fd_ = -1;
  std::uint32_t data_bytes_ = 0;
  Nanos beep_start_ = 0;           // the beep written last: when it started and ends
  Nanos beep_end_ = -1;            // (-1: the last sound was no beep)
  std::int64_t beep_samples_ = 0;  // samples of that beep so far
  std::string problem_;
};

}  // namespace zarnok
