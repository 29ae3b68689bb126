#include "platform/host/square_wave.h"

#include <cmath>

namespace zarnok {

std::int64_t SamplesIn(Nanos length) {
  if (length <= 0) return 0;
  return static_cast<std::int64_t>(std::llround(static_cast<double>(length) * kSampleRate / kNanosPerSecond));
}

Nanos SampleTime(std::int64_t samples) {
  return static_cast<Nanos>(std::llround(static_cast<double>(samples) * kNanosPerSecond / kSampleRate));
}

std::int16_t SquareSample(double hz, std::int64_t index) {
  if (!(hz > 0) || hz >= kSampleRate / 2.0) return 0;
  // Which half of its period the sample falls in.
  const double cycles = static_cast<double>(index) * hz / kSampleRate;
  return cycles - std::floor(cycles) < 0.5 ? kSquareAmplitude : static_cast<std::int16_t>(-kSquareAmplitude);
}

void RenderSquareWave(double hz, std::int64_t first, std::int16_t* out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = SquareSample(hz, first + static_cast<std::int64_t>(i));
}

}  // namespace zarnok
