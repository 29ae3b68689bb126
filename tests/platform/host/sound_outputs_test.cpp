// The host's sound outputs: square waves, the WAV file and the ALSA device (its "file" plugin
// stands in for a sound card).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "platform/host/alsa_output.h"
#include "platform/host/host_clock.h"
#include "platform/host/square_wave.h"
#include "platform/host/wav_output.h"
#include "support/wav_file.h"

namespace zarnok {
namespace {

using testing::ReadWav;
using testing::SoundRun;
using testing::SoundRuns;
using Kind = SoundEvent::Kind;

constexpr Nanos kMs = 1'000'000;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarnok-sound-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

void ExpectRun(const SoundRun& run, bool sound, double seconds, double hz, const std::string& what) {
  EXPECT_EQ(run.sound, sound) << what;
  EXPECT_NEAR(run.seconds(kSampleRate), seconds, 0.0005) << what;
  if (sound) {
    EXPECT_NEAR(run.hz, hz, hz * 0.01) << what;
  }
}

TEST(SquareWaveTest, HalfAPeriodUpHalfDownAndSilenceWhereTheSamplesCannotCarryIt) {
  // 441 Hz: a period of exactly 100 samples.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(SquareSample(441, i), i % 100 < 50 ? kSquareAmplitude : -kSquareAmplitude) << i;
  EXPECT_EQ(SquareSample(22050, 1), 0);
  EXPECT_EQ(SquareSample(0, 1), 0);
  EXPECT_EQ(SamplesIn(kNanosPerSecond), kSampleRate);
  EXPECT_EQ(SamplesIn(250 * kMs), kSampleRate / 4);
}

TEST(WavOutputTest, SoundsOneAfterAnotherInTheOrderTheyArePlayed) {
  TempDir dir;
  const std::string path = dir.file("out.wav");
  WavOutput wav(path);
  EXPECT_TRUE(ReadWav(path).ok);  // whole from the start
  wav.play({Kind::Tone, 440, 0, 500 * kMs});
  wav.play({Kind::Rest, 0, 500 * kMs, 250 * kMs});
  wav.play({Kind::Pause, 0, 750 * kMs, 5000 * kMs});  // the program waiting for a key: not sound
  // A beep long after: no silence for the time between, only what was played.
  wav.play({Kind::Beep, 800, 10'000 * kMs, 250 * kMs});
  wav.play({Kind::Beep, 800, 10'100 * kMs, 250 * kMs});  // while the first sounds: it lasts longer
  for (int i = 0; i < 1000; ++i) wav.play({Kind::Beep, 800, 10'100 * kMs + i * 1000, 250 * kMs});  // a burst
  wav.play({Kind::Rest, 0, 20'000 * kMs, 100 * kMs});
  wav.play({Kind::Beep, 800, 30'000 * kMs, 250 * kMs});
  wav.play({Kind::Tone, 1000, 40'000 * kMs, 20 * kMs});
  EXPECT_EQ(wav.problem(), "");

  const testing::WavFile w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.format, 1);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.bits, 16);
  const auto runs = SoundRuns(w.samples, w.rate);
  ASSERT_EQ(runs.size(), 5u);
  ExpectRun(runs[0], true, 0.5, 440, "the tone");
  ExpectRun(runs[1], false, 0.25, 0, "the rest");
  ExpectRun(runs[2], true, 0.351, 800, "the beeps that overlap, joined");
  ExpectRun(runs[3], false, 0.1, 0, "the second rest");
  // The last beep and the tone follow each other without a gap.
  EXPECT_NEAR(runs[4].seconds(w.rate), 0.27, 0.0005);
}

TEST(WavOutputTest, AFileThatCannotBeWrittenIsRefusedAtOnce) {
  EXPECT_THROW(WavOutput("/no/such/folder/out.wav"), std::runtime_error);
  EXPECT_THROW(WavOutput("/dev/full"), std::runtime_error);
}

// The ALSA output writes what the clock says, lagging it a little: the file plugin receives the
// samples (no faster than they would play).
class AlsaOutputTest : public ::testing::Test {
 protected:
  std::string Device() { return "file:'" + raw_ + "',raw"; }
  // What the device got, once it has played everything.
  std::vector<std::int16_t> Played(AlsaOutput& alsa) {
    EXPECT_TRUE(alsa.waitUntilPlayed(std::chrono::seconds(10)));
    return testing::RawSamples(testing::FileBytes(raw_));
  }
  TempDir dir_;
  std::string raw_ = dir_.file("out.raw");
  HostClock clock_;
};

TEST_F(AlsaOutputTest, PlaysTonesAtTheirTimes) {
  std::string why;
  auto alsa = AlsaOutput::Open(Device(), clock_, &why);
  ASSERT_NE(alsa, nullptr) << why;
  const Nanos now = clock_.now();
  alsa->play({Kind::Tone, 880, now, 300 * kMs});
  alsa->play({Kind::Rest, 0, now + 300 * kMs, 100 * kMs});
  alsa->play({Kind::Tone, 440, now + 400 * kMs, 200 * kMs});
  const auto runs = SoundRuns(Played(*alsa), kSampleRate);
  alsa.reset();
  ASSERT_GE(runs.size(), 4u);
  EXPECT_FALSE(runs[0].sound);  // the lag
  ExpectRun(runs[1], true, 0.3, 880, "the first tone");
  ExpectRun(runs[2], false, 0.1, 0, "the rest between");
  ExpectRun(runs[3], true, 0.2, 440, "the second tone");
  EXPECT_EQ(alsa, nullptr);
}

TEST_F(AlsaOutputTest, SilenceEndsWhatIsQueued) {
  std::string why;
  auto alsa = AlsaOutput::Open(Device(), clock_, &why);
  ASSERT_NE(alsa, nullptr) << why;
  const Nanos now = clock_.now();
  alsa->play({Kind::Tone, 660, now, 5000 * kMs});
  alsa->play({Kind::Tone, 440, now + 5000 * kMs, 1000 * kMs});
  alsa->silence(now + 100 * kMs);
  const auto runs = SoundRuns(Played(*alsa), kSampleRate);
  alsa.reset();
  ASSERT_GE(runs.size(), 2u);
  ExpectRun(runs[1], true, 0.1, 660, "cut at the silence");
  for (std::size_t i = 2; i < runs.size(); ++i) EXPECT_FALSE(runs[i].sound) << i;
}

TEST_F(AlsaOutputTest, ADeviceThatDoesNotOpenSaysWhy) {
  std::string why;
  EXPECT_EQ(AlsaOutput::Open("no_such_device_anywhere", clock_, &why), nullptr);
  EXPECT_NE(why.find("no_such_device_anywhere"), std::string::npos) << why;
}

}  // namespace
}  // namespace zarnok
