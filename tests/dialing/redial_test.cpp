// Alt-Q: redialing until the modem reports a connection, the wait between attempts, a key that
// stops it, and the alarm.
#include "dialing/redial.h"

#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

constexpr const char* kDial = "ATDT5551234\r";
const std::string kName = "THE BOARD" + std::string(15, ' ');

class RedialTest : public DialingTest {
 protected:
  void SetUp() override {
    DialingTest::SetUp();
    st().ModemDialCommand = "ATDT";
    st().LastNumber = "5551234";
    st().LastDialedName = kName;
  }
  struct Piece {
    std::string text;
    double after_seconds;
  };
  // The modem answers the k-th dial with the k-th list of pieces (nothing once they run out).
  void ModemAnswers(std::vector<std::vector<Piece>> answers) {
    sim.com1().setResponder([answers = std::move(answers), dials = size_t{0}](SimLine& line, std::string_view w) mutable {
      if (w != kDial) return;
      if (dials < answers.size()) {
        for (const Piece& piece : answers[dials]) line.send(piece.text, Seconds(piece.after_seconds));
      }
      ++dials;
    });
  }
  // When each dial went out, in ticks.
  std::vector<double> DialTicks() {
    std::vector<double> at;
    for (const auto& e : sim.com1().events())
      if (e.kind == SimLineEvent::Kind::Write && e.data == kDial) at.push_back(static_cast<double>(e.at) / kTick);
    return at;
  }
  int TonesOf(double hz) {
    return static_cast<int>(
        std::count_if(sim.sounds().begin(), sim.sounds().end(), [hz](const SimSound& s) { return s.hz == hz; }));
  }
  void StartRedial(double seconds) {
    sim.press("Alt-Q");
    sim.runFor(Seconds(seconds));
  }
};

TEST_F(RedialTest, RedialsThroughABusyLineAndASplitAnswerUntilTheRemoteAnswers) {
  sim.setClockStart(9, 30, 0);
  ModemAnswers({{{"\r\nBUSY\r\n", 0.5}},
                {{"\r\nBU", 0.2}, {"SY\r\n", 8}},  // the answer split between two passes
                {{"\r\nCONNECT 1200\r\n", 1}}});
  StartRedial(150);
  EXPECT_EQ(DialTicks().size(), 3u) << Screen();
  EXPECT_EQ(TonesOf(5000), 3);
  EXPECT_TRUE(ScreenHas("===REDIALING " + kName + " at 09:30:00")) << Screen();
  EXPECT_TRUE(ScreenHas("CONNECT 1200"));
  EXPECT_EQ(RowRaw(25).substr(1, 56), " REMOTE COMPUTER ON LINE  *** HIT ANY KEY TO PROCEED ***");
  EXPECT_EQ(st().ConnectTime.substr(0, 5), "09:31");
  const int alarm = TonesOf(600);
  EXPECT_GT(alarm, 10);
  EXPECT_NEAR(TonesOf(900), alarm, 1);
  sim.com1().clearWritten();
  Press("Enter");
  const int sounded = TonesOf(600);
  sim.runFor(Seconds(5));
  EXPECT_EQ(TonesOf(600), sounded);  // the alarm has stopped
  EXPECT_EQ(Row(sim.screen().row() - 1), "===CONNECTED WITH THE BOARD");
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
  EXPECT_EQ(Written(), "");  // the key was not sent
  Type("x");
  EXPECT_EQ(Written(), "x");
}

TEST_F(RedialTest, TheStatusLineSaysWhenTheRedialStarted) {
  sim.setClockStart(23, 59, 58);
  StartRedial(1);
  EXPECT_EQ(Row(1), "===REDIALING " + kName + " at 23:59:58");
  const std::string status = " Redialing...  *** HIT ANY KEY TO TERMINATE ***  (redial started at 23:59:58)";
  EXPECT_EQ(status.size(), 77u);
  EXPECT_EQ(RowRaw(25).substr(0, 79), "\x10" + status + " ");
  Press("x");
}

TEST_F(RedialTest, TheNextAttemptFollowsRedialDelayMinusOnePausesOf35Ticks) {
  struct Case {
    int redial_delay;
    int pauses;
  };
  for (const Case& c : {Case{20, 19}, Case{5, 4}, Case{2, 1}, Case{1, 1}, Case{0, 1}}) {
    sim.com1().clearWritten();
    const size_t before = DialTicks().size();
    st().RedialDelay = c.redial_delay;
    ModemAnswers({{{"BUSY", 0}}});
    StartRedial(60);
    const std::vector<double> at = DialTicks();
    ASSERT_EQ(at.size(), before + 2) << c.redial_delay;
    // The answer is read in the attempt's first 84 ticks (its tone and two reading pauses);
    // each pause of the wait ends one tick late at most.
    const double wait = at[before + 1] - at[before] - 84;
    EXPECT_NEAR(wait, c.pauses * 35, c.pauses + 1.0) << "RedialDelay " << c.redial_delay;
    Press("x");
  }
}

TEST_F(RedialTest, AKeyStopsTheRedialWhileItPollsOrWaits) {
  struct Case {
    const char* what;
    std::vector<std::vector<Piece>> answers;
  };
  for (const Case& c : {Case{"polling", {}}, Case{"waiting", {{{"NO CARRIER\r\n", 0.5}}}}}) {
    ModemAnswers(c.answers);
    sim.com1().clearWritten();
    sim.press("Alt-Q");
    sim.press("a", Seconds(20));
    Run();
    EXPECT_EQ(Written(), std::string(kDial) + "\r\r") << c.what;
    EXPECT_EQ(Row(1), "===REDIAL TERMINATED...back in terminal mode") << c.what;
    EXPECT_EQ(Row(2), "===Proceed ...");
    EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
  }
}

TEST_F(RedialTest, ModemAnswers) {
  struct Case {
    std::string answer;
    std::string connect_prompt;
    bool busy;  // dialed again
    bool connected;
  };
  const Case cases[] = {
      {"\xC2\xD5\xD3\xD9", "CONNECT", true, false},  // BUSY with bit 7 set
      {"NO CARRIER", "CONNECT", true, false},
      {"NO ANSWER", "CONNECT", true, false},
      {"CONNECT 2400", "CONNECT", false, true},
      {"RING", "", false, true},        // an empty prompt is found in any answer
      {"connect", "CONNECT", false, false},  // case counts
      {"BUSY CONNECT", "CONNECT", true, false},  // the busy answers are looked for first
  };
  for (const Case& c : cases) {
    st().ConnectPrompt = c.connect_prompt;
    st().ConnectTime = "--";
    ModemAnswers({{{c.answer, 0.1}}});
    sim.screen().clear();
    const size_t before = DialTicks().size();
    StartRedial(60);
    EXPECT_EQ(DialTicks().size() - before, c.busy ? 2u : 1u) << c.answer;
    EXPECT_EQ(st().ConnectTime != "--", c.connected) << c.answer;
    if (c.answer[0] == '\xC2') {
      EXPECT_TRUE(ScreenHas("BUSY")) << Screen();
    }
    Press("x");
  }
}

TEST_F(RedialTest, NothingToRedialBeforeAnyDial) {
  st().LastNumber.clear();
  Press("Alt-Q");
  EXPECT_EQ(Row(2), "(nothing to redial)");
  EXPECT_EQ(Row(3), "===Proceed ...");
  EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace zarnok::testing
