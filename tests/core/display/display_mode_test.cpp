// Which display mode reads received text: the line's (ANSI on the built-in modem, which tells
// the hosts it calls that the terminal is ANSI; the PC Jr's sequences on other lines), or the
// command line's choice (--ansi, --pcjr) whatever the line. The mode follows the port in use.
#include <memory>

#include "platform/modem/modem.h"
#include "platform/sim/sim_network.h"
#include "support/data_files.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

constexpr const char* kHost = "bbs.example.org";
constexpr int kCommPortItem = 26;

// A host's full-screen program draws: cursor to row 3, column 5, a word, the rest of the row
// erased. As ANSI that shows "hello" there; the PC Jr's sequences take ESC[3;5H as the start
// of a sequence and hide everything up to its terminator.
constexpr const char* kHostScreen = "\x1b[3;5Hhello\x1b[K";

class DisplayModeTest : public ProgramTest {
 protected:
  DisplayModeTest() : network_(sim.clock()), modem_(sim.clock(), network_) {}
  // The port is closed before the modem and its network go.
  ~DisplayModeTest() override {
    sim.stop();
    sim.platform().channels.closeAll();
  }

  // The built-in modem behind `port`, the simulation's own line behind the other.
  void ModemBehind(int port, const std::string& comm_port = "COM1:") {
    sim.setDevice(port, modem_);
    WriteDiskFile("qorvid.def", DefaultsFile({{kCommPortItem, comm_port}}));
  }
  // Through the modem to the host; what it sends once connected.
  void CallTheHost() {
    SimRemote& host = network_.listen(kHost, 23);
    Type(std::string("ATDT ") + kHost + ":23\r");
    sim.runFor(Seconds(2));
    ASSERT_TRUE(host.connected()) << Screen();
    host.send(kHostScreen);
    sim.runFor(Seconds(1));
  }
  // "hello" from row 3, column 5, and the rest of that row erased.
  bool ShowsAsAnsi() { return RowRaw(3).substr(4) == "hello" + std::string(71, ' '); }

  SimNetwork network_;
  Modem modem_;
};

TEST_F(DisplayModeTest, TheBuiltInModemReadsAnsiAndSaysSoOnTheFirstScreen) {
  ModemBehind(1);
  Start();
  sim.runFor(Ticks(10));
  EXPECT_EQ(Row(21), "         Display mode: ANSI while the port is the built-in modem, the PC Jr's") << Screen();
  EXPECT_EQ(Row(22), "         escape sequences on any other line (--ansi or --pcjr for one always).");
  Press("Enter");
  CallTheHost();
  EXPECT_TRUE(ShowsAsAnsi()) << Screen();
  EXPECT_EQ(network_.listen(kHost, 23).terminalType(), "ANSI");
}

TEST_F(DisplayModeTest, PcjrChoosesThePcJrsSequencesOnTheModemToo) {
  ModemBehind(1);
  st().PcJrOn = true;
  Start();
  sim.runFor(Ticks(10));
  EXPECT_EQ(Row(21), "         Display mode: the PC Jr's escape sequences (--pcjr).") << Screen();
  Press("Enter");
  CallTheHost();
  EXPECT_FALSE(ShowsAsAnsi()) << Screen();
  EXPECT_FALSE(ScreenHas("hello")) << Screen();  // hidden in the unfinished sequence
}

TEST_F(DisplayModeTest, AnsiChoosesAnsiOnEveryLine) {
  st().AnsiOn = true;
  Boot();
  Receive(kHostScreen);
  EXPECT_TRUE(ShowsAsAnsi()) << Screen();
}

TEST_F(DisplayModeTest, OtherLinesKeepThePcJrsSequences) {
  Boot();
  Receive(kHostScreen);
  EXPECT_FALSE(ShowsAsAnsi()) << Screen();
}

// The modem behind COM2 and another line behind COM1: the port the settings name decides.
class DisplayModeOfThePortTest : public DisplayModeTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DisplayModeOfThePortTest, TheModeFollowsThePortInUse) {
  const bool com2 = GetParam();
  ModemBehind(2, com2 ? "COM2:" : "COM1:");
  Start();
  sim.runFor(Ticks(10));
  EXPECT_NE(Row(21).find("ANSI while the port is the built-in modem"), std::string::npos) << Screen();
  Press("Enter");
  if (com2) {
    CallTheHost();
  } else {
    Receive(kHostScreen);  // from the line behind COM1
  }
  EXPECT_EQ(ShowsAsAnsi(), com2) << Screen();
}

INSTANTIATE_TEST_SUITE_P(, DisplayModeOfThePortTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Com2" : "Com1"; });

}  // namespace
}  // namespace zarnok::testing
