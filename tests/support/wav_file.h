// Reading back a 16-bit PCM WAV file (or raw samples) and finding the sounds in it: runs of a
// square wave and of silence, with their frequencies and lengths.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zarnok::testing {

struct WavFile {
  bool ok = false;  // a RIFF/WAVE file whose sizes agree with its length
  int format = 0, channels = 0, rate = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

inline std::uint32_t Le32(const std::string& b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
inline std::uint16_t Le16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::int16_t> RawSamples(const std::string& bytes) {
  std::vector<std::int16_t> s(bytes.size() / 2);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::int16_t>(Le16(bytes, 2 * i));
  return s;
}

// The simple header this program writes: "fmt " at 12, "data" at 36.
inline WavFile ReadWav(const std::string& path) {
  WavFile w;
  const std::string b = FileBytes(path);
  if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 || b.compare(36, 4, "data") != 0)
    return w;
  w.format = Le16(b, 20);
  w.channels = Le16(b, 22);
  w.rate = static_cast<int>(Le32(b, 24));
  w.bits = Le16(b, 34);
  const std::uint32_t data = Le32(b, 40);
  w.ok = Le32(b, 4) == b.size() - 8 && data == b.size() - 44 && Le32(b, 28) == w.rate * 2u && Le16(b, 32) == 2;
  w.samples = RawSamples(b.substr(44));
  return w;
}

// A stretch of sound (a square wave) or of silence.
struct SoundRun {
  bool sound;
  std::size_t samples;
  double hz;  // of a sound: half-periods counted over its length
  double seconds(int rate) const { return static_cast<double>(samples) / rate; }
};

inline std::vector<SoundRun> SoundRuns(const std::vector<std::int16_t>& s, int rate) {
  std::vector<SoundRun> runs;
  std::size_t i = 0;
  while (i < s.size()) {
    const bool sound = s[i] != 0;
    std::size_t j = i;
    std::size_t flips = 0;
    while (j < s.size() && (s[j] != 0) == sound) {
      if (j > i && (s[j] > 0) != (s[j - 1] > 0)) ++flips;
      ++j;
    }
    const std::size_t n = j - i;
    runs.push_back({sound, n, sound ? (flips + 1) / 2.0 * rate / static_cast<double>(n) : 0.0});
    i = j;
  }
  return runs;
}

}  // namespace zarnok::testing
