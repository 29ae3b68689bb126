// The sound queue's timing and bounds, on a clock and a wait of our own.
#include "platform/sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace zarnok {
namespace {

class FakeClock final : public Clock {
 public:
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return 0; }
  std::tm civilTime(std::int64_t) const override { return {}; }
  Nanos now_ = 0;
};

// A wait that jumps the clock to its deadline, `late` after it; or, when a key is "typed" at
// key_at_ and the wait names keys, to that moment.
class FakeWaits final : public Events {
 public:
  explicit FakeWaits(FakeClock& clock) : clock_(clock) {}
  Wake waitUntil(Nanos deadline, Wake on) override {
    ++waits_;
    if (Names(on, Wake::Key) && key_at_ <= deadline) {
      clock_.now_ = std::max(clock_.now_, key_at_);
      return Wake::Key;
    }
    clock_.now_ = std::max(clock_.now_, deadline + late_);
    return Wake::None;
  }
  FakeClock& clock_;
  Nanos late_ = 0;
  Nanos key_at_ = kForever;
  int waits_ = 0;
};

class RecordingOutput final : public SoundOutput {
 public:
  void play(const SoundEvent& e) override { events.push_back(e); }
  void silence(Nanos from) override { silenced_at = from; }
  std::vector<SoundEvent> events;
  Nanos silenced_at = -1;
};

class SoundTest : public ::testing::Test {
 protected:
  SoundTest() { sound.addOutput(out); }
  FakeClock clock;
  FakeWaits waits{clock};
  Sound sound{clock, waits};
  RecordingOutput out;
};

using Kind = SoundEvent::Kind;

TEST_F(SoundTest, EachToneWaitsForTheLastAndStartsWhereItEnded) {
  waits.late_ = 1'000'000;  // the waits come back a millisecond late
  sound.tone(440, 10);
  EXPECT_EQ(clock.now_, 0);  // the first starts at once and returns
  sound.tone(Sound::kSilence, 5);
  sound.tone(880, 2);
  ASSERT_EQ(out.events.size(), 3u);
  EXPECT_EQ(out.events[0].kind, Kind::Tone);
  EXPECT_EQ(out.events[1].kind, Kind::Pause);  // pauses reach the outputs too, told from a tune's rests
  EXPECT_EQ(out.events[1].hz, 0);
  // However late a wait came back, the next tone starts where the last one ended.
  EXPECT_EQ(out.events[1].start, TicksToNanos(10));
  EXPECT_EQ(out.events[2].start, TicksToNanos(10) + TicksToNanos(5));
  EXPECT_EQ(sound.queueEnd(), out.events[2].end());
}

TEST_F(SoundTest, APauseIsTimedOnTheClockAndADryQueueStartsAtOnce) {
  clock.now_ = 1000;
  sound.tone(Sound::kSilence, 3);
  sound.tone(Sound::kSilence, 1);  // a pause of 3 ticks
  EXPECT_EQ(clock.now_ - 1000, TicksToNanos(3));
  clock.now_ += 10 * kNanosPerSecond;
  const Nanos t = clock.now_;
  const int waits_before = waits.waits_;
  sound.tone(600, 4);
  EXPECT_EQ(clock.now_, t);
  EXPECT_EQ(waits.waits_, waits_before);
  EXPECT_EQ(out.events.back().start, t);
}

TEST_F(SoundTest, TheBeepIsAQuarterSecondAt800HzStartingNowBesideTheQueue) {
  sound.tone(440, 100);
  const Nanos end = sound.queueEnd();
  clock.now_ = 7;
  sound.beep();
  EXPECT_EQ(clock.now_, 7);  // no wait
  ASSERT_EQ(out.events.size(), 2u);
  const SoundEvent& beep = out.events[1];
  EXPECT_EQ(beep.kind, Kind::Beep);
  EXPECT_EQ(beep.hz, 800);
  EXPECT_EQ(beep.start, 7);
  EXPECT_EQ(beep.length, 250'000'000);
  EXPECT_EQ(sound.queueEnd(), end);  // later tones are not delayed by it
}

TEST_F(SoundTest, TheBackgroundQueueIsBoundedInEventsAndInTime) {
  for (std::size_t i = 0; i < Sound::kQueueLimit; ++i) ASSERT_TRUE(sound.enqueue(440, kTick)) << i;
  EXPECT_FALSE(sound.enqueue(440, kTick));
  EXPECT_EQ(sound.queued(), Sound::kQueueLimit);
  EXPECT_EQ(clock.now_, 0);  // background play never waits
  // Once the first note has played there is room for one more.
  clock.now_ = kTick;
  EXPECT_TRUE(sound.enqueue(Sound::kSilence, kTick));

  sound.stop();
  EXPECT_EQ(out.silenced_at, kTick);
  EXPECT_EQ(sound.queued(), 0u);
  // A few long notes fill the span ahead of the clock.
  EXPECT_TRUE(sound.enqueue(440, Sound::kQueueSpan - kNanosPerSecond));
  EXPECT_TRUE(sound.enqueue(440, kNanosPerSecond));
  EXPECT_FALSE(sound.enqueue(440, 1));
}

TEST_F(SoundTest, ForegroundPlayWaitsForTheQueueOrForWhatItNames) {
  sound.enqueue(440, kNanosPerSecond);
  sound.enqueue(660, kNanosPerSecond);
  EXPECT_EQ(sound.waitForQueueEnd(), Wake::None);
  EXPECT_EQ(clock.now_, 2 * kNanosPerSecond);

  sound.enqueue(440, 10 * kNanosPerSecond);
  waits.key_at_ = clock.now_ + kNanosPerSecond;
  EXPECT_EQ(sound.waitForQueueEnd(Wake::Key), Wake::Key);  // a player may let a key end it
  EXPECT_EQ(clock.now_, 3 * kNanosPerSecond);
}

TEST_F(SoundTest, WaitingForRoomLastsUntilTheFirstNoteHasPlayed) {
  for (std::size_t i = 0; i < Sound::kQueueLimit; ++i) sound.enqueue(440, kTick);
  EXPECT_EQ(sound.waitForRoom(kTick), Wake::None);
  EXPECT_EQ(clock.now_, kTick);
  EXPECT_TRUE(sound.enqueue(440, kTick));
}

TEST(TicksTest, EighteenPointTwoPerSecond) {
  EXPECT_EQ(TicksToNanos(18.2), kNanosPerSecond);
  EXPECT_NEAR(static_cast<double>(kTick), 1e9 / 18.2, 1.0);
}

}  // namespace
}  // namespace zarnok
