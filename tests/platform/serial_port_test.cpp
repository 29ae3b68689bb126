// The open string and the serial port's receive buffer and registers, over a simulated line.
#include "platform/serial.h"

#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/faults.h"
#include "platform/sim/sim_platform.h"

namespace zarnok {
namespace {

TEST(OpenStringTest, AcceptsWhatTheProgramBuilds) {
  struct Case {
    const char* text;
    int port;
    long speed;
    char parity;
    int data, stop;
    long cts, dsr;
    bool lf;
  };
  const Case cases[] = {
      {"COM1:300,N,8,1,CS,DS", 1, 300, 'N', 8, 1, 0, 0, false},
      {"COM2:1200,E,7,1", 2, 1200, 'E', 7, 1, 1000, 1000, false},
      {"com1:9600,o,7,2,cs500,ds,lf", 1, 9600, 'O', 7, 2, 500, 0, true},
      {"COM1:", 1, 300, 'E', 7, 1, 1000, 1000, false},
      {"COM1:2400,,8", 1, 2400, 'E', 8, 1, 1000, 1000, false},
      {"COM1:115200,N,8,1,RS,BIN,PE,CD", 1, 115200, 'N', 8, 1, 1000, 1000, false},
  };
  for (const Case& c : cases) {
    const SerialParams p = ParseOpenString(c.text);
    EXPECT_EQ(p.port, c.port) << c.text;
    EXPECT_EQ(p.speed, c.speed) << c.text;
    EXPECT_EQ(p.parity, c.parity) << c.text;
    EXPECT_EQ(p.data_bits, c.data) << c.text;
    EXPECT_EQ(p.stop_bits, c.stop) << c.text;
    EXPECT_EQ(p.cts_timeout_ms, c.cts) << c.text;
    EXPECT_EQ(p.dsr_timeout_ms, c.dsr) << c.text;
    EXPECT_EQ(p.line_feed, c.lf) << c.text;
  }
}

TEST(OpenStringTest, RejectsWithBadFileName) {
  for (const char* text : {"", "COM3:300,N,8,1", "COM1300,N,8,1", "LPT1:300", "COM1:301,N,8,1", "COM1:300,X,8,1",
                           "COM1:300,N,9,1", "COM1:300,N,8,3", "COM1:300,N,8,1,XX", "COM1:300,N,8,1,CS99999",
                           "COM1:abc", "XYZ300,N,8,1,CS,DS"}) {
    try {
      ParseOpenString(text);
      ADD_FAILURE() << "accepted " << text;
    } catch (const PlatformError& e) {
      EXPECT_EQ(e.number(), err::kBadFileName) << text;
    }
  }
}

class SerialPortTest : public ::testing::Test {
 protected:
  SimPlatform sim;
  SerialPort& port = sim.platform().serial;
  void Arrive(const std::string& bytes) { sim.com1().send(bytes); }
};

TEST_F(SerialPortTest, BufferHolds4096ReportsUpTo255AndKeepsTheRestOnTheLine) {
  port.open("COM1:300,N,8,1,CS,DS");
  Arrive(std::string(5000, 'x'));
  EXPECT_EQ(port.bytesWaiting(), 255);
  EXPECT_EQ(port.freeSpace(), 0);
  EXPECT_EQ(sim.com1().pendingBytes(), 5000u - 4096u);
  EXPECT_EQ(port.read(300).size(), 300u);
  // The line is read again only once less than a chunk is left, then with one large read.
  EXPECT_EQ(port.freeSpace(), 300);
  EXPECT_EQ(sim.com1().pendingBytes(), 5000u - 4096u);
  EXPECT_EQ(port.read(3600).size(), 3600u);
  EXPECT_EQ(port.freeSpace(), 4096 - 196 - 904);
  EXPECT_EQ(sim.com1().pendingBytes(), 0u);
  std::string all(3900, 'x');
  while (port.bytesWaiting() > 0) all += port.read(255);
  EXPECT_EQ(all.size(), 5000u);
  EXPECT_EQ(port.freeSpace(), 4096);
}

TEST_F(SerialPortTest, ReadsComeInOrderAcrossTheRingsEnd) {
  port.open("COM1:300,N,8,1,CS,DS");
  std::string sent;
  for (int i = 0; i < 9000; ++i) sent.push_back(static_cast<char>(i % 251));
  Arrive(sent);
  std::string got;
  for (int n = 1; port.bytesWaiting() > 0; n = n % 200 + 37) got += port.read(n);
  EXPECT_EQ(got, sent);
}

TEST_F(SerialPortTest, ClosedPortRaisesBadFileNumberAndCloseDropsTheBuffer) {
  EXPECT_THROW(port.bytesWaiting(), PlatformError);
  port.open("COM1:300,N,8,1,CS,DS");
  Arrive("abc");
  EXPECT_EQ(port.bytesWaiting(), 3);
  port.close();
  try {
    port.write("x");
    ADD_FAILURE();
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.number(), err::kBadFileNumber);
  }
  port.open("COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(port.bytesWaiting(), 0);
}

TEST_F(SerialPortTest, NoLineRaisesDeviceUnavailable) {
  sim.com2().setPresent(false);
  try {
    port.open("COM2:300,N,8,1");
    ADD_FAILURE();
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.number(), err::kDeviceUnavailable);
  }
}

TEST_F(SerialPortTest, LineFeedOptionFollowsEachCarriageReturn) {
  port.open("COM1:300,N,8,1,CS,DS,LF");
  port.write("a\rb\r");
  EXPECT_EQ(sim.com1().written(), "a\r\nb\r\n");
}

TEST_F(SerialPortTest, LineControlRegisterHoldsTheFormatAndTheBreakBit) {
  port.open("COM1:1200,E,7,1,CS,DS");
  const int lcr = port.readRegister(0x3FB);
  EXPECT_EQ(lcr, 0x1A);  // 7 bits (10), 1 stop, even parity (011)
  port.writeRegister(0x3FB, lcr | 0x40);
  EXPECT_TRUE(sim.com1().breakOn());
  port.writeRegister(0x3FB, lcr);
  EXPECT_FALSE(sim.com1().breakOn());
  port.writeRegister(0x2FB, 0x40);  // COM2's register does not reach COM1's line
  EXPECT_FALSE(sim.com1().breakOn());
  EXPECT_EQ(port.readRegister(0x3F8), 0xFF);  // registers the port does not offer
}

TEST_F(SerialPortTest, LineStatusShowsTheTransmitterEmpty) {
  port.open("COM1:300,N,8,1,CS,DS");
  EXPECT_EQ(port.readRegister(0x3FD) & 0x60, 0x60);
  sim.com1().setTransmitterBusy(true);
  EXPECT_EQ(port.readRegister(0x3FD) & 0x60, 0);
  Arrive("z");
  EXPECT_EQ(port.readRegister(0x3FD) & 0x01, 0x01);  // data ready
}

TEST_F(SerialPortTest, FaultsFireOnTheNamedOperation) {
  port.open("COM1:300,N,8,1,CS,DS");
  sim.faults().failNext("serial.write", err::kDeviceTimeout);
  EXPECT_THROW(port.write("a"), PlatformError);
  port.write("b");
  EXPECT_EQ(sim.com1().written(), "b");
}

}  // namespace
}  // namespace zarnok
