// Alt-U: the minutes of the call in a box at the top right.
#include "dialing/call_timer.h"

#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

TEST(MinutesSinceTest, MinutesBetweenTheDialAndNow) {
  struct Case {
    const char* connect;
    const char* now;
    int minutes;
  };
  for (const Case& c : {Case{"--", "12:00:00", 0}, Case{"23:50:00", "00:10:00", 20},
                        Case{"12:59:59", "13:00:01", 1}, Case{"10:00:00", "10:07:59", 7},
                        Case{"10:00:00", "10:00:00", 0}, Case{"10:00:00", "09:59:00", 1439}}) {
    EXPECT_EQ(MinutesSince(c.connect, c.now), c.minutes) << c.connect << " to " << c.now;
  }
}

using CallTimerTest = DialingTest;

TEST_F(CallTimerTest, TheBoxShowsTheMinutesSinceTheDial) {
  sim.setClockStart(10, 0, 0);
  OpenDirectoryScreen();
  Answer("M");
  Answer("5551212");
  EXPECT_EQ(st().ConnectTime, "10:00:00");
  sim.runFor(Seconds(7 * 60 + 5));
  Receive("ab");  // the cursor is put back after this
  const int row = sim.screen().row(), col = sim.screen().col();
  Press("Alt-U");
  EXPECT_EQ(RowRaw(1).substr(38, 40), "\xD5" + std::string(38, '\xCD') + "\xB8");
  EXPECT_EQ(RowRaw(2).substr(38), "\xB3  Elapsed time this call =  7  min    \xB3  ");
  EXPECT_EQ(RowRaw(3).substr(38, 40), "\xC0" + std::string(38, '\xCD') + "\xD9");
  EXPECT_EQ(sim.screen().attrAt(2, 66), 0x07);
  EXPECT_EQ(sim.screen().attrAt(2, 68), 0x0F);  // the minutes in the highlight colour
  EXPECT_EQ(sim.screen().attrAt(2, 78), 0x07);
  EXPECT_EQ(sim.screen().row(), row);
  EXPECT_EQ(sim.screen().col(), col);
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");  // line 25 untouched
}

TEST_F(CallTimerTest, LongCallsStayOnTheirRow) {
  st().ConnectTime = "12:01:00";  // 1439 minutes before the clock's 12:00
  sim.screen().locate(3, 1);
  sim.screen().write("kept");
  sim.screen().locate(10, 1);
  Press("Alt-U");
  EXPECT_EQ(RowRaw(2).substr(38), "\xB3  Elapsed time this call =  1439  min \xB3  ");
  EXPECT_EQ(RowRaw(3).substr(0, 4), "kept");
}

TEST_F(CallTimerTest, NoCallYetShowsZero) {
  Press("Alt-U");
  EXPECT_EQ(RowRaw(2).substr(38, 32), "\xB3  Elapsed time this call =  0  ");
}

}  // namespace
}  // namespace zarnok::testing
