// Music from the remote: the tune language note by note on the sound queue, and how foreground
// and background play share the terminal with the user.
#include <string>
#include <vector>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

// A tune sent as the remote sends it: ESC [, the tune, code 14.
std::string Music(std::string_view tune) { return "\x1b[" + std::string(tune) + "\x0E"; }

struct Heard {
  double hz;     // 0 for a rest
  double ticks;
};

class MusicTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }

  // The tones and rests queued while `bytes` were shown.
  std::vector<Heard> Play(const std::string& bytes) {
    const std::size_t before = sim.soundEvents().size();
    Receive(bytes);
    std::vector<Heard> heard;
    const auto& ev = sim.soundEvents();
    for (std::size_t i = before; i < ev.size(); ++i) {
      if (ev[i].kind == SoundEvent::Kind::Beep) continue;
      heard.push_back({ev[i].hz, static_cast<double>(ev[i].length) / static_cast<double>(kTick)});
    }
    return heard;
  }
};

// At tempo 120 a quarter note lasts half a second: 9.1 ticks.
constexpr double kQuarter = 9.1;

TEST_F(MusicTest, TheTuneLanguageNoteByNote) {
  struct Case {
    std::string tune;
    std::vector<Heard> heard;
  };
  const double q = kQuarter;
  const std::vector<Case> cases = {
      {"O3A", {{440, q * 7 / 8}, {0, q / 8}}},  // normal style: 7/8 sounds, 1/8 rests
      {"N46", {{440, q * 7 / 8}, {0, q / 8}}},
      {"N37", {{261.63, q * 7 / 8}, {0, q / 8}}},  // middle C
      {"N0", {{0, q}}},                           // a rest of the current length
      {"C", {{523.25, q * 7 / 8}, {0, q / 8}}},   // octave 4 by default
      {"O4C#", {{554.37, q * 7 / 8}, {0, q / 8}}},
      {"O4C+", {{554.37, q * 7 / 8}, {0, q / 8}}},
      {"O4D-", {{554.37, q * 7 / 8}, {0, q / 8}}},
      {"O0C", {{32.70, q * 7 / 8}, {0, q / 8}}},
      {"O6B", {{3951.07, q * 7 / 8}, {0, q / 8}}},
      {"O6B#", {{3951.07, q * 7 / 8}, {0, q / 8}}},  // no note above N84
      {"O9C", {{2093.00, q * 7 / 8}, {0, q / 8}}},   // an octave past 6 is 6
      {"O3>A<<A", {{880, q * 7 / 8}, {0, q / 8}, {220, q * 7 / 8}, {0, q / 8}}},
      {"MLL8O3A", {{440, q / 2}}},                     // legato: all of it
      {"MSO3A16", {{440, q / 4 * 3 / 4}, {0, q / 4 / 4}}},  // staccato: 3/4
      {"MLO3A.", {{440, q * 1.5}}},                    // a dot: half as long again
      {"MLO3A..", {{440, q * 2.25}}},
      {"MLT60O3A", {{440, 2 * q}}},
      {"MLT255O3A", {{440, q * 120 / 255}}},
      {"MLT10O3A", {{440, q * 120 / 32}}},  // the slowest tempo is 32
      {"P4", {{0, q}}},
      {"P8.", {{0, q / 2 * 1.5}}},
      {"L2P", {}},                                      // a command without its number
      {"MLXO3A;B", {{440, q}, {493.88, q}}},            // an embedded string, played in place
      {"MLo3a", {{440, q}}},  // lower case (an "m" or "f" would end the sequence)
      {"ML Z O3 ;A", {{440, q}}},                       // what is not in the language is skipped
      {"MLT32L1O3A...............", {{440, 30 * 18.2}}},  // no note is longer than 30 seconds
  };
  for (const Case& c : cases) {
    // Every case starts from the default settings (they carry over from tune to tune).
    Play(Music("MNMFT120O4L4"));
    const std::vector<Heard> heard = Play(Music(c.tune));
    ASSERT_EQ(heard.size(), c.heard.size()) << c.tune;
    for (std::size_t i = 0; i < heard.size(); ++i) {
      EXPECT_NEAR(heard[i].hz, c.heard[i].hz, 0.01) << c.tune << " #" << i;
      EXPECT_NEAR(heard[i].ticks, c.heard[i].ticks, 1e-6) << c.tune << " #" << i;
    }
  }
}

TEST_F(MusicTest, SettingsCarryOverToTheNextTune) {
  Play(Music("MLT60L8O2"));
  const std::vector<Heard> heard = Play(Music("A"));
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0].hz, 220, 0.01);
  EXPECT_NEAR(heard[0].ticks, kQuarter, 1e-6);  // an eighth at tempo 60
}

TEST_F(MusicTest, NotesFollowEachOtherWithoutGaps) {
  Play(Music("MNO3CDEFGAB"));
  const auto& ev = sim.soundEvents();
  for (std::size_t i = 1; i < ev.size(); ++i) EXPECT_EQ(ev[i].start, ev[i - 1].end()) << i;
}

TEST_F(MusicTest, ForegroundMusicHoldsTheTextAfterItUntilItHasPlayed) {
  sim.com1().send("a" + Music("MFO3L4AAAA") + "b");  // two seconds of music
  sim.runFor(Seconds(1.9));
  EXPECT_EQ(Row(2), "a");
  sim.runFor(Seconds(0.2));
  EXPECT_EQ(Row(2), "ab");
}

TEST_F(MusicTest, BackgroundMusicLetsTheTextGoOnAtOnce) {
  sim.com1().send("a" + Music("MBO3L4AAAA") + "b");
  sim.runFor(Seconds(0.01));
  EXPECT_EQ(Row(2), "ab");
  EXPECT_EQ(sim.platform().sound.queued(), 8u);  // still playing
}

TEST_F(MusicTest, AKeyEndsTheWaitForForegroundMusicAndIsHandled) {
  sim.com1().send("a" + Music("MFO3L4AAAA") + "b");
  sim.type("k", Seconds(0.6));
  sim.runFor(Seconds(0.7));
  EXPECT_EQ(Row(2), "ab");
  EXPECT_EQ(Written(), "k");
  // What was queued plays on.
  EXPECT_EQ(sim.platform().sound.queued(), 6u);
}

// A tune of more notes than the queue holds: the player waits for room as the notes play (the
// user's keys still end the wait), and the queue never holds more than its limit.
TEST_F(MusicTest, ALongTuneIsFedIntoTheQueueAsItPlays) {
  std::string tune = "MBMNT255L64O3";
  for (int i = 0; i < 100; ++i) tune += "A";  // 200 events
  std::size_t most = 0;
  for (int i = 1; i <= 40; ++i) {
    if (i == 1) sim.com1().send(Music(tune) + "done");
    sim.runFor(Seconds(0.1));
    most = std::max(most, sim.platform().sound.queued());
  }
  EXPECT_LE(most, Sound::kQueueLimit);
  EXPECT_TRUE(ScreenHas("done"));
  std::size_t tones = 0;
  for (const SoundEvent& e : sim.soundEvents()) tones += e.kind == SoundEvent::Kind::Tone;
  EXPECT_EQ(tones, 100u);
}

TEST_F(MusicTest, AKeyDropsTheRestOfATuneTheQueueCannotHold) {
  std::string tune = "MBMNT120L4O3";
  for (int i = 0; i < 100; ++i) tune += "A";
  sim.com1().send(Music(tune) + "done");
  sim.type("k", Seconds(1));
  sim.runFor(Seconds(1.1));
  EXPECT_TRUE(ScreenHas("done"));
  EXPECT_EQ(Written(), "k");
  std::size_t tones = 0;
  for (const SoundEvent& e : sim.soundEvents()) tones += e.kind == SoundEvent::Kind::Tone;
  EXPECT_LT(tones, 40u);
}

// A tune from the remote cannot hold the terminal: where no music is heard (--sound none or
// bell) it takes no time; where it is, it holds the text after it half a minute at most.
TEST_F(MusicTest, ATuneHoldsTheTextAfterItHalfAMinuteAtMostAndNoTimeWhereNoMusicIsHeard) {
  // About 70 bytes of whole notes at the slowest tempo: more than 150 seconds of music.
  const std::string slow = Music("MFT32L1O2" + std::string(60, 'C'));
  struct Case {
    bool heard;
    double shown_after;  // seconds until the text after the tune shows
  };
  for (const Case c : {Case{false, 0}, Case{true, 30}}) {
    SCOPED_TRACE(c.heard ? "music heard" : "beeps only");
    sim.setMusicHeard(c.heard);
    sim.screen().clear();
    sim.screen().locate(2, 1);
    sim.com1().send("a" + slow + "b");
    if (c.shown_after > 0) {
      sim.runFor(Seconds(c.shown_after - 0.1));
      EXPECT_EQ(Row(2), "a");
    }
    sim.runFor(Seconds(0.2));
    EXPECT_EQ(Row(2), "ab");
    EXPECT_EQ(sim.platform().sound.queued(), 0u);  // nothing left playing after it
    // The terminal goes on at once.
    sim.com1().clearWritten();
    Type("k");
    EXPECT_EQ(Written(), "k");
  }
}

}  // namespace
}  // namespace zarnok::testing
