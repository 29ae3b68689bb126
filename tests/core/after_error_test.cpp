// Where work carries on after an error has unwound to the outer driver: the shared channels go
// back to their owners, the port is opened again with an open string the line takes, and a
// point that belongs to a screen which is not running fails the test.
#include <stdexcept>

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class AfterErrorTest : public ProgramTest {
 protected:
  Channels& channels() { return sim.platform().channels; }
};

// A screen had borrowed both shared channels (a key file on the capture channel, a viewed file
// on the printer's) when a line error carried work on at the terminal loop.
TEST_F(AfterErrorTest, ChannelsAScreenBorrowedGoBackToTheirOwners) {
  BootToCleanScreen();
  Press("Ctrl-PgUp");  // printout on: the printer holds channel 3
  st().CaptureActive = true;
  st().CaptureFileName = "CAPTURE.TXT";
  channels().close(kAuxChannel);
  channels().openInput(kAuxChannel, "QORVID.DEF");
  channels().openRandom(kCaptureChannel, "QORVID.KEY", 128);
  st().CaptureChannelBorrower = CaptureBorrower::KeyFile;  // as the key directory's loan records it

  sim.faults().failNext("serial.read", err::kDeviceIoError);  // rule 10: on at the terminal loop
  Receive("text\r\n");
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();
  EXPECT_EQ(channels().name(kCaptureChannel), "CAPTURE.TXT");
  EXPECT_EQ(st().CaptureChannelFile, "CAPTURE.TXT");
  EXPECT_EQ(channels().name(kAuxChannel), "LPT1:");

  // Both owners work again: the text is printed and captured.
  Receive("more\r");
  EXPECT_NE(sim.printer(1).printed.find("more\r"), std::string::npos) << sim.printer(1).printed;
  EXPECT_EQ(st().CaptureBuffers[1], "text\r\nmore\r");
}

TEST_F(AfterErrorTest, ChannelsHoldingWhatTheyShouldAreLeftAlone) {
  BootToCleanScreen();
  Press("Ctrl-PgUp");
  const int opens = sim.printer(1).opens;
  sim.faults().failNext("serial.read", err::kDeviceIoError);
  Receive("x");
  EXPECT_EQ(sim.printer(1).opens, opens);
  EXPECT_FALSE(channels().isOpen(kCaptureChannel));
  EXPECT_EQ(Written(), "");  // no XOFF and XON for a capture channel nobody borrowed
}

// The line refuses the new settings of the communications menu: after the error's message the
// port opens again with the settings it took before, and the terminal goes on.
TEST_F(AfterErrorTest, RefusedOpenStringGivesWayToTheLastOneTheLineTook) {
  BootToCleanScreen();
  sim.faults().failAlways("serial.open", err::kBadFileName, "300,E,7");
  Press("Alt-P");
  Press("1");
  EXPECT_NE(RowRaw(25).find("NON-RECOVERABLE ERROR  64 at line 4010"), std::string::npos) << Screen();
  EXPECT_FALSE(sim.ended());
  EXPECT_TRUE(sim.com1().isOpen());
  EXPECT_EQ(sim.com1().openedWith().parity, 'N');
  EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
  sim.com1().clearWritten();
  Type("x");
  EXPECT_EQ(Written(), "x");
  Press("Alt-H");  // a hang-up reopens with what is in force now
  EXPECT_TRUE(sim.com1().isOpen());
  EXPECT_FALSE(sim.ended());
}

// A line fault while the state says an XMODEM receive runs: the rule carries on at the receive's
// wait for a block, and no receive is running.
TEST_F(AfterErrorTest, PointOfAScreenThatIsNotRunningFailsTheTest) {
  BootToCleanScreen();
  st().ReceiveMode = "X";
  sim.faults().failNext("serial.read", err::kDeviceIoError);
  sim.com1().send("line\r");
  try {
    Run();
    ADD_FAILURE() << "the program went on silently";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("XMODEM"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace zarnok::testing
