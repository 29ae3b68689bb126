// Start-up as the user sees it: the credits screen, the wait for a key, the title box, the first
// terminal screen, and what goes down the line on the way.
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class StartupTest : public ProgramTest {};

TEST_F(StartupTest, CreditsScreenWaitsForAKey) {
  Start();
  sim.runFor(Ticks(100));  // well inside the wait
  EXPECT_EQ(Row(1), std::string(23, ' ') + "** ZARNOK   Version 1.1C **");
  EXPECT_EQ(Row(2), "");
  EXPECT_EQ(Row(3), std::string(9, ' ') + "The Only Available Communications Program for the PC Jr.");
  EXPECT_EQ(Row(25), "Hit any key to continue ...");
  EXPECT_FALSE(sim.screen().cursorVisible());
  // Yellow on blue, rows 6 and 7 from column 27 yellow on red.
  EXPECT_EQ(sim.screen().attrAt(1, 30), 0x1E);
  EXPECT_EQ(sim.screen().attrAt(6, 27), 0x4E);
  EXPECT_EQ(sim.screen().attrAt(7, 30), 0x4E);
  EXPECT_EQ(sim.screen().attrAt(6, 26), 0x1E);
}

TEST_F(StartupTest, TitleAppearsByItselfAfter2000Polls) {
  Start();
  sim.runFor(Ticks(1990));
  EXPECT_EQ(Row(25), "Hit any key to continue ...");
  Run();
  EXPECT_EQ(Row(1).substr(0, 14), "===Proceed ...");
  const double ticks = static_cast<double>(sim.now()) / kTick;
  EXPECT_GE(ticks, 1999);
  EXPECT_LE(ticks, 2001);
}

TEST_F(StartupTest, AKeyEndsTheWaitAndIsThrownAway) {
  sim.press("x", Ticks(50));
  Start();
  Run();
  EXPECT_NEAR(static_cast<double>(sim.now()) / kTick, 50, 2);
  EXPECT_EQ(Row(1).substr(0, 14), "===Proceed ...");
  sim.com1().clearWritten();
  Run();
  EXPECT_EQ(Written(), "");  // the "x" was not sent
}

TEST_F(StartupTest, TitleBoxIsDrawnExactly) {
  Boot();
  const std::string bar = "\xB3";
  auto framed = [&](std::string text) {
    text.resize(38, ' ');
    return bar + text + bar;
  };
  auto at39 = [&](int row) { return RowRaw(row).substr(38, 40); };
  EXPECT_EQ(at39(1), "     " + std::string("   FOR THE IBM PC JR. ONLY     ") + "    ");
  EXPECT_EQ(sim.screen().attrAt(1, 39), 0x70);  // reverse colours
  EXPECT_EQ(at39(3), "\xD5" + std::string(38, '\xCD') + "\xB8");
  EXPECT_EQ(at39(4), framed("     =====   ZARNOK 1.1C   ====="));
  EXPECT_EQ(at39(5), framed("         COLOR/MUSIC/WINDOWS"));
  EXPECT_EQ(at39(6), framed("      Communications Program for"));
  EXPECT_EQ(at39(7), framed("            The IBM PC Jr."));
  EXPECT_EQ(at39(8), bar + std::string(38, '\xC4') + bar);
  EXPECT_EQ(at39(9), framed(""));
  EXPECT_EQ(at39(10), framed(" Press: Home    /For Command Summary"));
  EXPECT_EQ(at39(11), framed("        Alt-E   /If You Can't See"));
  EXPECT_EQ(at39(12), framed("                 Your Keyboard Input"));
  EXPECT_EQ(at39(13), framed("        Ctl-Home/For Split Screen"));
  EXPECT_EQ(at39(14), framed("                 Screen Operation"));
  EXPECT_EQ(at39(15), framed("        Fn-E    /For Continuous Print"));
  EXPECT_EQ(at39(16), "\xD4" + std::string(38, '\xCD') + "\xBE");
  // Terminal work begins at the top left.
  EXPECT_EQ(Row(1).substr(0, 14), "===Proceed ...");
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 1);
  EXPECT_TRUE(sim.screen().cursorVisible());
}

TEST_F(StartupTest, HelpLineOnRow25) {
  Boot();
  EXPECT_EQ(RowRaw(25).substr(0, 75),
            " Fn-E=Cont. Print Alt-T=Tran R=Recv D=Dial E=Echo M=Mesg X=Exit <Home>=Help");
  EXPECT_EQ(sim.screen().attrAt(25, 1), 0x07);
  EXPECT_EQ(sim.screen().attrAt(25, 2), 0x70);
  EXPECT_EQ(sim.screen().attrAt(25, 75), 0x70);
}

TEST_F(StartupTest, OpensThePortWithTheFormatCommandBetween) {
  sim.press("Enter");
  Start();
  Run();
  // 300,N,8,1: the 12th character of the open string is the data-bits digit 8.
  const auto& ev = sim.com1().events();
  ASSERT_GE(ev.size(), 4u);
  EXPECT_EQ(ev[0].kind, SimLineEvent::Kind::Open);
  EXPECT_EQ(ev[0].data, "COM1:300,N,8,1");
  EXPECT_EQ(ev[1].kind, SimLineEvent::Kind::Write);
  EXPECT_EQ(ev[1].data, "\x0E" "F 4\r");
  EXPECT_EQ(ev[2].kind, SimLineEvent::Kind::Close);
  EXPECT_EQ(ev[3].kind, SimLineEvent::Kind::Open);
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
}

}  // namespace
}  // namespace zarnok::testing
