// The tone queue's timing on a clock of our own.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarnok {
namespace {

class FakeClock final : public Clock {
 public:
  Nanos now() override { return now_; }
  void sleepUntil(Nanos deadline) override {
    if (deadline > now_) now_ = deadline;
  }
  std::string timeOfDay() override { return "00:00:00"; }
  std::string date() override { return "01-01-2026"; }
  Nanos now_ = 0;
};

class RecordingSink final : public ToneSink {
 public:
  void beep() override { beeps.push_back(0); }
  void tone(double hz, Nanos start, Nanos duration) override { tones.push_back({hz, start, duration}); }
  struct Tone {
    double hz;
    Nanos start, duration;
  };
  std::vector<Nanos> beeps;
  std::vector<Tone> tones;
};

class SoundTest : public ::testing::Test {
 protected:
  FakeClock clock;
  RecordingSink sink;
  Sound sound{clock, sink};
};

TEST_F(SoundTest, AToneReturnsAtOnceAndTheNextWaitsForItsEnd) {
  sound.tone(440, 10);
  EXPECT_EQ(clock.now_, 0);
  sound.tone(880, 5);
  EXPECT_EQ(clock.now_, TicksToNanos(10));
  ASSERT_EQ(sink.tones.size(), 2u);
  EXPECT_EQ(sink.tones[1].start, TicksToNanos(10));
  EXPECT_EQ(sink.tones[1].duration, TicksToNanos(5));
}

TEST_F(SoundTest, SilenceIsNotPlayedButTakesItsTime) {
  sound.tone(Sound::kSilence, 18.2);  // one second
  sound.tone(Sound::kSilence, 1);
  EXPECT_EQ(clock.now_, kNanosPerSecond);
  EXPECT_TRUE(sink.tones.empty());
}

TEST_F(SoundTest, APauseOfNTicksIsASilentToneFollowedByAnyTone) {
  clock.now_ = 1000;
  sound.tone(Sound::kSilence, 3);
  sound.tone(Sound::kSilence, 1);
  EXPECT_EQ(clock.now_ - 1000, TicksToNanos(3));
  // A tone after the queue has run dry starts at once.
  clock.now_ += 10 * kNanosPerSecond;
  const Nanos t = clock.now_;
  sound.tone(600, 4);
  EXPECT_EQ(clock.now_, t);
}

TEST_F(SoundTest, TheBeepDoesNotWaitForQueuedTones) {
  sound.tone(440, 100);
  sound.beep();
  EXPECT_EQ(clock.now_, 0);
  EXPECT_EQ(sink.beeps.size(), 1u);
}

TEST(TicksTest, EighteenPointTwoPerSecond) {
  EXPECT_EQ(TicksToNanos(18.2), kNanosPerSecond);
  EXPECT_NEAR(static_cast<double>(kTick), 1e9 / 18.2, 1.0);
}

}  // namespace
}  // namespace zarnok
