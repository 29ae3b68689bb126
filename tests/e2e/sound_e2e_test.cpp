// Music from a peer, heard: the real program rendering what it plays into a WAV file.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "e2e_support.h"
#include "support/wav_file.h"

namespace zarnok::e2e {
namespace {

using zarnok::testing::ReadWav;
using zarnok::testing::SoundRun;
using zarnok::testing::SoundRuns;

// Runs zarnok with `sound_args`, has the peer play a tune, ends the program with Alt-X, and
// gives back the sounds heard with the silence after each.
struct Heard {
  std::vector<SoundRun> sounds;
  std::vector<double> gaps;  // seconds of silence after each sound
  double silence_before = 0;  // seconds of silence before the first sound
};

Heard RunATune(const TempFolder& dir, const std::string& sound_args, const std::function<std::vector<std::int16_t>()>& samples) {
  const std::string link = dir.file("line");
  {
    Tmux tmux(ZarnokCommand("--com1 pty:" + link + " " + sound_args), dir.path());
    EXPECT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
    PtyPeer peer;
    EXPECT_TRUE(peer.open(link));
    tmux.keys("Enter");
    EXPECT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
    // Eighth notes at tempo 120, normal style: C, E, G of octave 3, then a dotted A of octave 2.
    peer.send("\x1b[MFT120L8O3CEG<A.\x0E" "after the tune");
    EXPECT_TRUE(tmux.waitFor("after the tune")) << tmux.screenText();
    tmux.keys("M-x");  // which beeps
    EXPECT_TRUE(tmux.waitFor("(y/n)?")) << tmux.screenText();
    tmux.type("y");
    for (int i = 0; i < 200 && !tmux.paneDead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(tmux.paneDead()) << tmux.screenText();
  }
  Heard heard;
  const auto runs = SoundRuns(samples(), 44100);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i].sound) continue;
    heard.sounds.push_back(runs[i]);
    heard.gaps.push_back(i + 1 < runs.size() ? runs[i + 1].seconds(44100) : 0);
  }
  if (!runs.empty() && !runs[0].sound) heard.silence_before = runs[0].seconds(44100);
  return heard;
}

// The four notes, each followed by its eighth of silence, then the beep of Alt-X.
void ExpectTheTune(const Heard& heard, bool gap_before_the_beep) {
  ASSERT_EQ(heard.sounds.size(), 5u);
  const double eighth = 0.25;
  const struct {
    double hz, seconds, gap;
  } expected[] = {{261.63, eighth * 7 / 8, eighth / 8},
                  {329.63, eighth * 7 / 8, eighth / 8},
                  {392.00, eighth * 7 / 8, eighth / 8},
                  {220.00, eighth * 1.5 * 7 / 8, eighth * 1.5 / 8},
                  {800.00, 0.25, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(heard.sounds[i].hz, expected[i].hz, expected[i].hz * 0.01) << "sound " << i;
    EXPECT_NEAR(heard.sounds[i].seconds(44100), expected[i].seconds, 0.001) << "sound " << i;
    if (i < 3 || (i == 3 && gap_before_the_beep)) {
      EXPECT_NEAR(heard.gaps[i], expected[i].gap, 0.001) << "silence after sound " << i;
    }
  }
}

TEST(SoundE2ETest, ATuneFromThePeerEndsUpInTheWavFile) {
  TempFolder dir;
  const std::string wav = dir.file("music.wav");
  zarnok::testing::WavFile w;
  const Heard heard = RunATune(dir, "--sound wav:" + wav, [&] {
    w = ReadWav(wav);
    return w.samples;
  });
  ASSERT_TRUE(w.ok) << "the header's sizes agree with the file";
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  // One sound after another: the beep follows the tune's last rest. The program's own waits (the
  // first screen, the pause of "(returning to DOS)") are no sound, and the file leaves them out.
  ExpectTheTune(heard, true);
  EXPECT_EQ(heard.silence_before, 0);
  ASSERT_FALSE(heard.gaps.empty());
  EXPECT_EQ(heard.gaps.back(), 0);
}

// The same through ALSA, whose file plugin takes the place of a sound card.
TEST(SoundE2ETest, ATuneFromThePeerIsPlayedThroughAlsa) {
  TempFolder dir;
  const std::string raw = dir.file("music.raw");
  const Heard heard = RunATune(dir, "--sound " + Quote("alsa:file:'" + raw + "',raw"),
                               [&] { return zarnok::testing::RawSamples(zarnok::testing::FileBytes(raw)); });
  ExpectTheTune(heard, false);  // played at its time: the beep came later
}

}  // namespace
}  // namespace zarnok::e2e
