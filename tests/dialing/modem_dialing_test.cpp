// The whole program with the built-in modem behind COM1, on the simulated machine and network:
// the first screen, a typed ATDT, a directory entry dialed through the phonebook (to a telnet and
// to an SSH system), a redial through busy signals, the escape, and the ways a call ends.
#include <gtest/gtest.h>

#include "core/startup.h"
#include "dialing_fixture.h"
#include "platform/modem/modem.h"
#include "platform/sim/sim_network.h"

namespace zarnok::testing {
namespace {

constexpr const char* kBoard = "bbs.example.org";
const std::string kName = "THE BOARD" + std::string(15, ' ');

// The modem goes behind COM1 before the program starts.
struct WithModem {
  explicit WithModem(SimPlatform& sim) : net(sim.clock()) {
    ModemConfig config;
    config.phonebook = [this] { return phonebook; };
    config.known_hosts.read = [this](std::string* text, std::string*) {
      *text = known_hosts;
      return true;
    };
    config.known_hosts.append = [this](const std::string& line, std::string*) {
      known_hosts += line;
      return true;
    };
    auto m = std::make_unique<Modem>(sim.clock(), net, std::move(config));
    modem = m.get();
    sim.setDevice(1, std::move(m));
  }
  SimNetwork net;
  std::string phonebook = "555-1234 bbs.example.org\n555-2222 ssh://sysop@bbs.example.org:2222\n";
  std::string known_hosts;
  Modem* modem = nullptr;
};

class ModemDialingTest : public DialingTest {
 protected:
  void SetUp() override { DialingTest::SetUp(); }
  ~ModemDialingTest() override { sim.stop(); }

  SimRemote& Board() { return m_.net.listen(kBoard, 23); }
  // The directory with THE BOARD at entry 3, dialed from its prompt.
  void DialEntry3(const std::string& baud = "300") {
    WriteDirectory({{3, MakeEntry({.name = "THE BOARD", .phone = "555-1234", .baud = baud})}});
    OpenDirectoryScreen();
    Answer("3");
  }
  void Connected() {
    Board();
    Type("ATDT bbs.example.org\r");
    ASSERT_TRUE(ScreenHas("CONNECT 300")) << Screen();
  }

  WithModem m_{sim};
};

TEST(ModemFirstScreenTest, SaysWhatStandsBehindCom1AndHowToDial) {
  SimPlatform sim;
  WithModem m(sim);
  Program program(sim.platform());
  sim.start([&](Platform&) { RunProgram(program); });
  sim.runFor(Seconds(1));
  EXPECT_EQ(sim.screen().rowTrimmed(9), "         COM1: is built-in modem");
  EXPECT_EQ(sim.screen().rowTrimmed(11), "         To dial, type ATDT host:port and Enter in the terminal.");
  sim.stop();
}

TEST_F(ModemDialingTest, ATypedAtdtConnectsAndTheTerminalTalksToTheRemote) {
  Board();
  Type("ATDT bbs.example.org\r");
  EXPECT_TRUE(ScreenHas("ATDT bbs.example.org")) << Screen();
  EXPECT_TRUE(ScreenHas("CONNECT 300")) << Screen();
  Board().send("Welcome to THE BOARD");
  Run();
  EXPECT_TRUE(ScreenHas("Welcome to THE BOARD")) << Screen();
  Board().clearReceived();
  Type("hi\r");
  EXPECT_EQ(Board().received(), std::string("hi\r", 3));
}

TEST_F(ModemDialingTest, ADirectoryEntryDialsThroughThePhonebookAtItsSpeed) {
  Board();
  DialEntry3("1200");
  EXPECT_TRUE(ScreenHas("===DIALING THE BOARD")) << Screen();
  EXPECT_TRUE(ScreenHas("CONNECT 1200")) << Screen();
  EXPECT_EQ(m_.net.dialed(), std::vector<std::string>{"bbs.example.org:23"});
  EXPECT_TRUE(Board().connected());
}

TEST_F(ModemDialingTest, ADirectoryEntryReachesAnSshSystemAndItsQuestionsAreAnsweredInTheTerminal) {
  SimRemote& board = m_.net.listenSsh(kBoard, 2222);
  board.ssh().host_key = std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, 'k');
  board.ssh().prompts = {{"sysop@bbs.example.org's password: ", false, "sekrit"}};
  WriteDirectory({{3, MakeEntry({.name = "THE BOARD", .phone = "555-2222"})}});
  OpenDirectoryScreen();
  Answer("3");
  EXPECT_TRUE(ScreenHas("===DIALING THE BOARD")) << Screen();
  EXPECT_TRUE(ScreenHas("ssh: no host key of [bbs.example.org]:2222 is on file.")) << Screen();
  EXPECT_TRUE(ScreenHas("Accept and remember this host key (y/n)?")) << Screen();
  Type("y");
  EXPECT_TRUE(ScreenHas("sysop@bbs.example.org's password:")) << Screen();
  Type("sekrit\r");
  EXPECT_TRUE(ScreenHas("CONNECT 300")) << Screen();
  EXPECT_FALSE(ScreenHas("sekrit")) << Screen();
  EXPECT_EQ(board.sshAnswers(), std::vector<std::string>{"sekrit"});
  EXPECT_EQ(m_.known_hosts.rfind("[bbs.example.org]:2222 ssh-ed25519 ", 0), 0u) << m_.known_hosts;
  EXPECT_EQ(m_.net.dialed(), std::vector<std::string>{"bbs.example.org:2222"});
  board.send("Welcome, sysop");
  Run();
  EXPECT_TRUE(ScreenHas("Welcome, sysop")) << Screen();
  Press("Alt-H");
  EXPECT_TRUE(board.modemHungUp());
}

TEST_F(ModemDialingTest, RedialGoesThroughBusySignalsUntilTheBoardAnswers) {
  m_.net.refuse(kBoard, 23);
  DialEntry3();
  EXPECT_TRUE(ScreenHas("BUSY")) << Screen();
  sim.press("Alt-Q");
  sim.runFor(Seconds(10));
  EXPECT_EQ(m_.net.dialed().size(), 2u) << Screen();
  Board();  // the line is free now
  sim.runFor(Seconds(60));
  EXPECT_EQ(m_.net.dialed().size(), 3u) << Screen();
  EXPECT_EQ(RowRaw(25).substr(1, 56), " REMOTE COMPUTER ON LINE  *** HIT ANY KEY TO PROCEED ***") << Screen();
  Press("Enter");
  EXPECT_TRUE(ScreenHas("===CONNECTED WITH " + kName)) << Screen();
  EXPECT_TRUE(Board().connected());
}

TEST_F(ModemDialingTest, TheEscapeGivesTheModemsCommandsAndAthEndsTheCall) {
  Connected();
  sim.runFor(Seconds(1.5));
  sim.type("+++");
  sim.runFor(Seconds(1.5));
  EXPECT_EQ(m_.modem->state(), Modem::State::OnlineCommand) << Screen();
  EXPECT_EQ(Row(sim.screen().row() - 1), "OK") << Screen();
  Type("ATH\r");
  EXPECT_TRUE(Board().modemHungUp());
}

TEST_F(ModemDialingTest, AltHHangsUpAndTheModemTakesCommandsAgain) {
  Connected();
  Press("Alt-H");
  EXPECT_TRUE(Board().modemHungUp());
  Type("ATI\r");
  EXPECT_TRUE(ScreenHas("ZARNOK built-in modem")) << Screen();
}

TEST_F(ModemDialingTest, TheBoardHangingUpIsNoCarrier) {
  Connected();
  Board().send("Goodbye!");
  Board().hangUp(Seconds(1));
  sim.runFor(Seconds(2));
  EXPECT_TRUE(ScreenHas("Goodbye!")) << Screen();
  EXPECT_TRUE(ScreenHas("NO CARRIER")) << Screen();
  EXPECT_EQ(m_.modem->state(), Modem::State::Command);
}

TEST_F(ModemDialingTest, LeavingTheProgramHangsUp) {
  Connected();
  Press("Alt-X");
  Press("y");
  sim.runFor(Seconds(5));
  EXPECT_TRUE(sim.ended());
  EXPECT_TRUE(Board().modemHungUp());
}

}  // namespace
}  // namespace zarnok::testing
