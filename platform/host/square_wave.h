// Sound as the PC's speaker made it: square waves, 16-bit mono samples at 44100 Hz, for the
// outputs that render the sound queue (ALSA, a WAV file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace zarnok {

inline constexpr int kSampleRate = 44100;
// Well below full scale: square waves are loud.
inline constexpr std::int16_t kSquareAmplitude = 6000;

// Samples in a length of time, to the nearest one.
std::int64_t SamplesIn(Nanos length);
// The time of a number of samples, to the nearest nanosecond.
Nanos SampleTime(std::int64_t samples);

// Sample number `index` of a square wave of `hz` that starts (rising) at sample 0. Frequencies
// the samples cannot carry (at or above half the sample rate, or none) are silence.
std::int16_t SquareSample(double hz, std::int64_t index);
// Samples `first` .. `first` + count - 1 of it.
void RenderSquareWave(double hz, std::int64_t first, std::int16_t* out, std::size_t count);

}  // namespace zarnok
