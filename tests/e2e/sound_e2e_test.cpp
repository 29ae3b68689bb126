// Music from a peer, heard: the real program rendering what it plays into a WAV file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e_support.h"
#include "support/wav_file.h"

namespace zarnok::e2e {
namespace {

using zarnok::testing::ReadWav;
using zarnok::testing::SoundRun;
using zarnok::testing::SoundRuns;

TEST(SoundE2ETest, ATuneFromThePeerEndsUpInTheWavFile) {
  TempFolder dir;
  const std::string link = dir.file("line");
  const std::string wav = dir.file("music.wav");
  Tmux tmux(ZarnokCommand("--com1 pty:" + link + " --sound wav:" + wav), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  PtyPeer peer;
  ASSERT_TRUE(peer.open(link));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();

  // Eighth notes at tempo 120, normal style: C, E, G of octave 3, then a dotted A of octave 2.
  peer.send("\x1b[MFT120L8O3CEG<A.\x0E" "after the tune");
  ASSERT_TRUE(tmux.waitFor("after the tune")) << tmux.screenText();
  tmux.keys("M-x");
  ASSERT_TRUE(tmux.waitFor("(y/n)?")) << tmux.screenText();
  tmux.type("y");
  for (int i = 0; i < 200 && !tmux.paneDead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(tmux.paneDead()) << tmux.screenText();

  const zarnok::testing::WavFile w = ReadWav(wav);
  ASSERT_TRUE(w.ok) << "the header's sizes agree with the file";
  EXPECT_EQ(w.rate, 44100);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  // The sounds in the file: the four notes, each followed by its eighth of silence, then the
  // beep of Alt-X.
  std::vector<SoundRun> sounds;
  std::vector<double> gaps;
  const auto runs = SoundRuns(w.samples, w.rate);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i].sound) continue;
    sounds.push_back(runs[i]);
    if (i + 1 < runs.size()) gaps.push_back(runs[i + 1].seconds(w.rate));
  }
  ASSERT_EQ(sounds.size(), 5u);
  const double eighth = 0.25;
  const struct {
    double hz, seconds, gap;
  } expected[] = {{261.63, eighth * 7 / 8, eighth / 8},
                  {329.63, eighth * 7 / 8, eighth / 8},
                  {392.00, eighth * 7 / 8, eighth / 8},
                  {220.00, eighth * 1.5 * 7 / 8, eighth * 1.5 / 8},
                  {800.00, 0.25, 0}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(sounds[i].hz, expected[i].hz, expected[i].hz * 0.01) << "sound " << i;
    EXPECT_NEAR(sounds[i].seconds(w.rate), expected[i].seconds, 0.001) << "sound " << i;
    if (i < 4) {
      EXPECT_NEAR(gaps[i], expected[i].gap, 0.001) << "silence after sound " << i;
    }
  }
}

}  // namespace
}  // namespace zarnok::e2e
