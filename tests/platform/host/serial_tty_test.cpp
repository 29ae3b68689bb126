// The tty line, run for real on the slave side of a pseudo-terminal pair; the test holds the
// master side as the "modem".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>

#include "platform/host/serial_host_lines.h"
#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

class SerialTtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[256];
    ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    rig_ = std::make_unique<PortOnLine>(MakeHostSerialDevice(name));
  }
  void TearDown() override {
    rig_.reset();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  SerialPort& port() { return rig_->port; }
  termios slaveModes() {
    termios t{};
    EXPECT_EQ(tcgetattr(slave_, &t), 0);
    return t;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<PortOnLine> rig_;
};

TEST_F(SerialTtyTest, EveryByteValuePassesUnchangedBothWays) {
  port().open("COM1:9600,N,8,1,CS,DS");
  std::string all;
  for (int i = 0; i < 4; ++i) all += AllByteValues();  // XON, XOFF, CR, LF, DEL, 255 among them

  ASSERT_TRUE(WriteFd(master_, all));
  EXPECT_EQ(ReadPort(port(), all.size()), all);

  port().write(all);
  EXPECT_EQ(ReadFd(master_, all.size()), all);
}

TEST_F(SerialTtyTest, OpenStringReachesTheLineModes) {
  // A pty keeps speed, stop bits, odd/stick parity and the flags; it forces 8 data bits and
  // no parity enable itself, so those are checked on the computed modes below.
  port().open("COM1:1200,O,8,2,CS,DS");
  termios t = slaveModes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
  EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1200));
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  EXPECT_TRUE(t.c_cflag & PARODD);
  EXPECT_FALSE(t.c_cflag & CMSPAR);
  EXPECT_TRUE(t.c_cflag & HUPCL);
  EXPECT_TRUE(t.c_cflag & CLOCAL);
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN));

  port().open("COM1:115200,M,7,1,PE,CS,DS");
  t = slaveModes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
  EXPECT_FALSE(t.c_cflag & CSTOPB);
  EXPECT_TRUE((t.c_cflag & (PARODD | CMSPAR)) == (PARODD | CMSPAR));
  EXPECT_TRUE(t.c_iflag & INPCK);
}

// A pseudo-terminal refuses 7 data bits or parity at an unchanged speed; as the line it takes
// every setting of the communications menu in turn, and 7 data bits clear the 8th bit both ways.
TEST_F(SerialTtyTest, PseudoTerminalTakesEverySettingAndKeepsSevenBits) {
  const std::string high = "\xC1\xFF";  // 'A' and DEL with the 8th bit set
  struct Case {
    const char* open_string;
    std::string passes;
  } cases[] = {
      {"COM1:300,N,8,1,CS,DS", high},      {"COM1:300,E,7,1,CS,DS", "A\x7F"},
      {"COM1:1200,N,8,1,CS,DS", high},     {"COM1:1200,E,7,1,CS,DS", "A\x7F"},
      {"COM1:1200,O,7,2,PE,CS,DS", "A\x7F"}, {"COM1:1200,S,6,1", "\x01\x3F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open_string);
    ASSERT_EQ(ErrorFrom([&] { port().open(c.open_string); }), 0);
    ASSERT_TRUE(WriteFd(master_, high));
    EXPECT_EQ(ReadPort(port(), 2), c.passes);
    port().write(high);
    EXPECT_EQ(ReadFd(master_, 2), c.passes);
  }
}

TEST(SerialTtyModes, ParityDataAndStopBitsBecomeControlFlags) {
  struct Case {
    const char* open_string;
    tcflag_t size, parity;
    bool two_stop, inpck, clocal;
  } cases[] = {
      {"COM1:300,N,8,1", CS8, 0, false, false, true},
      {"COM1:300,E,7,1", CS7, PARENB, false, false, true},
      {"COM1:300,O,7,2,PE", CS7, PARENB | PARODD, true, true, true},
      {"COM1:300,S,6,1", CS6, PARENB | CMSPAR, false, false, true},
      {"COM1:300,M,5,1", CS5, PARENB | PARODD | CMSPAR, false, false, true},
      {"COM1:300,N,8,1,PE,CD500", CS8, 0, false, false, false},  // no parity: nothing to check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open_string);
    termios t{};
    t.c_iflag = IXON | ICRNL | ISTRIP;
    t.c_lflag = ECHO | ICANON | ISIG;
    t.c_oflag = OPOST;
    ASSERT_TRUE(SetLineTermios(ParseOpenString(c.open_string), &t));
    EXPECT_EQ(t.c_cflag & CSIZE, c.size);
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
    EXPECT_EQ((t.c_cflag & CLOCAL) != 0, c.clocal);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL | ISTRIP));
    EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG));
    EXPECT_FALSE(t.c_oflag & OPOST);
  }
}

TEST_F(SerialTtyTest, CloseThenOpenWorksAndDropsStaleInput) {
  port().open("COM1:9600,N,8,1,CS,DS");
  port().close();
  EXPECT_FALSE(port().isOpen());
  ASSERT_TRUE(WriteFd(master_, "stale"));
  port().open("COM1:2400,N,8,1,CS,DS");
  const termios t = slaveModes();
  EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B2400));
  ASSERT_TRUE(WriteFd(master_, "fresh"));
  EXPECT_EQ(ReadPort(port(), 5), "fresh");
  port().write("ok");
  EXPECT_EQ(ReadFd(master_, 2), "ok");
}

TEST_F(SerialTtyTest, LineWithoutModemStatusCountsAsReady) {
  // A pty has no DSR/CTS; the default one-second waits must not hold the port up.
  const auto start = std::chrono::steady_clock::now();
  port().open("COM1:9600,N,8,1");
  port().write("x");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(ReadFd(master_, 1), "x");
}

TEST_F(SerialTtyTest, StalledLineRaisesTimeout) {
  port().open("COM1:9600,N,8,1,CS,DS");
  dynamic_cast<FdSerialLine&>(*rig_->com1).setStallTimeout(std::chrono::milliseconds(200));
  // Nobody reads the master: the pty's buffers fill and the write cannot finish.
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(ErrorFrom([&] { port().write(big); }), err::kDeviceTimeout);
}

TEST_F(SerialTtyTest, PeerHangingUpLeavesAQuietLine) {
  port().open("COM1:9600,N,8,1,CS,DS");
  close(master_);
  master_ = -1;
  EXPECT_EQ(port().bytesWaiting(), 0);
  EXPECT_EQ(ErrorFrom([&] { port().write("into the void"); }), 0);
  EXPECT_EQ(port().pollFd(), -1);
  port().close();
}

TEST(SerialTtyOpen, MissingOrUnusableDeviceRaisesDeviceUnavailable) {
  for (const char* path : {"/dev/zarnok-no-such-tty", "/dev/null"}) {
    SCOPED_TRACE(path);
    PortOnLine rig(MakeHostSerialDevice(path));
    try {
      rig.port.open("COM1:9600,N,8,1,CS,DS");
      ADD_FAILURE() << "opened";
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.number(), err::kDeviceUnavailable);
      EXPECT_NE(e.detail().find(path), std::string::npos) << e.detail();
    }
    EXPECT_FALSE(rig.port.isOpen());
  }
}

}  // namespace
}  // namespace zarnok
