// Alt-P: the communications-parameters menu, and the open string it builds.
#include "config/comm_parameters.h"

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class CommParametersTest : public ProgramTest {
 protected:
  void SetUp() override {
    BootToCleanScreen();
    events_before_ = sim.com1().events().size();
  }
  std::vector<SimLineEvent> LineEventsSinceBoot() {
    const auto& ev = sim.com1().events();
    return {ev.begin() + static_cast<long>(events_before_), ev.end()};
  }
  size_t events_before_ = 0;
};

TEST_F(CommParametersTest, MenuScreen) {
  Press("Alt-P");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Row(2), "===COMMUNICATIONS PARAMETERS===");
  EXPECT_EQ(Row(3), "");
  EXPECT_EQ(Row(4), "Present parameters: 300,N,8,1,");  // ten characters from the sixth
  EXPECT_EQ(sim.screen().attrAt(4, 21), 0x70);  // the settings in reverse colours
  EXPECT_EQ(Row(6), "Echo-N Mesg-N Strip-N Pace-N");
  EXPECT_EQ(Row(8), "Options:");
  EXPECT_EQ(Row(9), "   1 -  300,E,7,1  (text)      2 -  300,N,8,1  (binary)");
  EXPECT_EQ(Row(10), "   3 - 1200,E,7,1  (text)      4 - 1200,N,8,1  (binary)");
  EXPECT_EQ(Row(11), std::string(15, ' ') + "F - reset params to defaults");
  EXPECT_EQ(Row(12), std::string(15, ' ') + "X - exit to terminal");
  EXPECT_EQ(Row(13), "Choose:");
}

TEST_F(CommParametersTest, Choice3GoesTo1200WithoutAFormatCommand) {
  Press("Alt-P");
  Press("3");
  EXPECT_EQ(st().ComOpenString, "COM1:1200,E,7,1,CS,DS");
  const auto ev = LineEventsSinceBoot();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].kind, SimLineEvent::Kind::Close);
  EXPECT_EQ(ev[1].kind, SimLineEvent::Kind::Open);
  EXPECT_EQ(ev[1].data, "COM1:1200,E,7,1");
  EXPECT_EQ(Row(13), "Choose:  3");
  EXPECT_EQ(Row(15), "New parameters are: 1200,E,7,1");
  EXPECT_EQ(sim.screen().attrAt(15, 21), 0x70);
  EXPECT_TRUE(ScreenHas("===Proceed ..."));
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");  // line 25 redrawn
}

TEST_F(CommParametersTest, Choice2At300SendsTheFormatCommandOnTheOldSettingsFirst) {
  Press("Alt-P");
  Press("2");
  const auto ev = LineEventsSinceBoot();
  ASSERT_EQ(ev.size(), 3u);
  EXPECT_EQ(ev[0].kind, SimLineEvent::Kind::Write);
  EXPECT_EQ(ev[0].data, "\x0E" "F 4\r");
  EXPECT_EQ(ev[1].kind, SimLineEvent::Kind::Close);
  EXPECT_EQ(ev[2].data, "COM1:300,N,8,1");
}

TEST_F(CommParametersTest, Choice1SendsF3) {
  Press("Alt-P");
  Press("1");
  EXPECT_EQ(Written(), "\x0E" "F 3\r");
  EXPECT_EQ(sim.com1().openedWith().data_bits, 7);
}

TEST_F(CommParametersTest, ResetShowsTheDefaultsWhileThePortKeepsItsSettings) {
  Press("Alt-P");
  Press("3");
  Press("Alt-P");
  Press("f");
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(sim.com1().openedWith().speed, 1200);  // not reopened
  EXPECT_TRUE(ScreenHas("Parameters reset to:300,N,8,1,")) << Screen();
}

TEST_F(CommParametersTest, ExitKeepsEverything) {
  Press("Alt-P");
  Press("x");
  EXPECT_EQ(Row(13), "Choose: X");
  EXPECT_EQ(Row(15), "(Present parameters still in effect)");
  EXPECT_EQ(Row(16), "===Proceed ...");
  EXPECT_EQ(LineEventsSinceBoot().size(), 0u);
}

TEST_F(CommParametersTest, KeysOutsideTheMenuBeepAndWriteNothing) {
  Press("Alt-P");
  const int beeps = sim.beeps();
  Press("5");
  Press("q");
  Press("F1");
  EXPECT_EQ(sim.beeps() - beeps, 3);
  EXPECT_EQ(Row(13), "Choose:");
  Press("4");
  EXPECT_EQ(st().ComOpenString, "COM1:1200,N,8,1,CS,DS");
}

TEST_F(CommParametersTest, PresentParametersListTheStripPairs) {
  st().StripPairCount = 3;
  st().StripChar = {0, 10, 65, 13};
  st().ReplaceText = {"", "", "B", "\n"};
  st().EchoOn = true;
  st().DefaultPacingOption = "=P5";
  sim.screen().locate(5, 1);
  ShowPresentParameters(program());
  EXPECT_EQ(Row(7), "Echo-Y Mesg-N Strip-3 Pace-=P5");
  EXPECT_EQ(Row(8), "Strip #1 - / 10/000/");
  EXPECT_EQ(Row(9), "Strip #2 - / 65/ 66/");
  EXPECT_EQ(Row(10), "Strip #3 - / 13/ 10/");
  EXPECT_EQ(Row(11), "");
}

}  // namespace
}  // namespace zarnok::testing
