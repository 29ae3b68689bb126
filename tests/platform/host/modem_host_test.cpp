// The built-in modem on the host's network, against servers of the test's own on 127.0.0.1:
// dialing, every byte both ways through telnet, a flood, busy and unknown hosts, the escape,
// hang-ups from either side.
#include <gtest/gtest.h>

#include <thread>

#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

constexpr char kOpening[] = "\xFF\xFB\x00\xFF\xFD\x00\xFF\xFD\x03";  // WILL BINARY, DO BINARY, DO SGA
const std::string kOpeningBytes(kOpening, sizeof kOpening - 1);
const std::string kAgreeBinary("\xFF\xFD\x00\xFF\xFB\x00", 6);  // DO BINARY, WILL BINARY

std::string Doubled(const std::string& s) {
  std::string out;
  for (char c : s) {
    out.push_back(c);
    if (c == '\xFF') out.push_back(c);
  }
  return out;
}

class HostModemTest : public ::testing::Test {
 protected:
  HostModemTest() : rig_(MakeHostSerialDevice("modem")) { rig_.port.open("COM1:300,N,8,1,CS,DS"); }

  // What the modem says until `want` shows (or the time is up), the port waiting as the program's.
  std::string Until(const std::string& want, double seconds = 5) {
    const Nanos end = rig_.clock.now() + static_cast<Nanos>(seconds * kNanosPerSecond);
    while (said_.find(want) == std::string::npos && rig_.clock.now() < end) {
      const int n = rig_.port.bytesWaiting();
      if (n > 0) {
        said_ += rig_.port.read(n);
      } else {
        rig_.waits.waitUntil(end, Wake::Byte);
      }
    }
    std::string got;
    got.swap(said_);
    return got;
  }
  // What the modem says in `seconds`.
  std::string Settle(double seconds) { return Until(std::string(1, '\x01') + "never said", seconds); }
  std::string Command(const std::string& line, const std::string& want) {
    rig_.port.write(line + "\r");
    return Until(want);
  }
  // Dials the listener and takes its connection, with the modem's opening negotiations read.
  int Dial(TcpListener& listener) {
    EXPECT_NE(Command("ATDT 127.0.0.1:" + listener.port(), "CONNECT").find("\r\nCONNECT 300\r\n"), std::string::npos);
    const int peer = listener.accepted();
    EXPECT_EQ(ReadFd(peer, kOpeningBytes.size()), kOpeningBytes);
    return peer;
  }

  PortWithWaits rig_;
  std::string said_;
};

TEST_F(HostModemTest, DialsALocalTelnetServerAndPassesEveryByteBothWays) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  const int peer = Dial(listener);
  ASSERT_TRUE(WriteFd(peer, kAgreeBinary));
  Settle(0.2);
  const std::string all = AllByteValues();
  rig_.port.write(all);
  EXPECT_EQ(ReadFd(peer, all.size() + 1), Doubled(all));
  ASSERT_TRUE(WriteFd(peer, Doubled(all)));
  EXPECT_EQ(Until(std::string(1, '\xFE') + '\xFF'), all);
}

TEST_F(HostModemTest, AFloodFromTheServerLosesNothing) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  const int peer = Dial(listener);
  std::string flood;
  for (int i = 0; flood.size() < (4u << 20); ++i) flood += "flood line " + std::to_string(i) + "\r\n";
  flood += "END";
  std::thread sender([&] { WriteFd(peer, flood, std::chrono::milliseconds(60000)); });
  const std::string got = Until("END", 60);
  sender.join();
  EXPECT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);
}

TEST_F(HostModemTest, NothingListeningIsBusyAndAnUnknownNameNoCarrier) {
  std::string closed_port;
  {
    TcpListener gone;
    closed_port = gone.port();
  }
  EXPECT_NE(Command("ATDT 127.0.0.1:" + closed_port, "\r\n").find("BUSY"), std::string::npos);
  Settle(0.1);
  const std::string unknown = Command("ATDT no-such-host.invalid", "NO ");
  // Without a name server to ask, the machine has no "network" for names: NO DIALTONE.
  EXPECT_TRUE(unknown.find("NO CARRIER") != std::string::npos || unknown.find("NO DIALTONE") != std::string::npos)
      << unknown;
}

TEST_F(HostModemTest, ANameIsLookedUpAndTheCallMade) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  EXPECT_NE(Command("ATDT localhost:" + listener.port(), "CONNECT").find("CONNECT 300"), std::string::npos);
  EXPECT_GE(listener.accepted(), 0);
}

TEST_F(HostModemTest, TheServerHangingUpIsNoCarrier) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  const int peer = Dial(listener);
  ASSERT_TRUE(WriteFd(peer, "bye"));
  listener.dropPeer();
  EXPECT_EQ(Until("NO CARRIER\r\n"), "bye\r\nNO CARRIER\r\n");
  (void)peer;
}

TEST_F(HostModemTest, TheEscapeAndAthHangUpAndSoDoesClosingThePort) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  Command("ATS12=5", "OK");  // a tenth of a second of guard time
  int peer = Dial(listener);
  Settle(0.2);
  rig_.port.write("+++");
  EXPECT_NE(Until("OK", 2).find("OK"), std::string::npos);
  EXPECT_NE(Command("ATH", "OK").find("OK"), std::string::npos);
  EXPECT_EQ(ReadFd(peer, 100), "+++");  // then the end of the connection
  listener.dropPeer();

  peer = Dial(listener);
  rig_.port.close();
  EXPECT_EQ(ReadFd(peer, 1), "");
}

}  // namespace
}  // namespace zarnok
