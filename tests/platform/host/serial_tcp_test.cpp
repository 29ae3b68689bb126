// The TCP line against a listener of our own on the loopback interface.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

TEST(SerialTcp, BytesPassUnchangedBothWaysAndCloseEndsTheConnection) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  PortOnLine rig(MakeHostSerialDevice("tcp:127.0.0.1:" + listener.port()));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const int peer = listener.accepted();
  ASSERT_GE(peer, 0);

  const std::string all = AllByteValues();  // 255 255 and friends too: no telnet here
  rig.port.write(all);
  EXPECT_EQ(ReadFd(peer, all.size()), all);
  ASSERT_TRUE(WriteFd(peer, all));
  EXPECT_EQ(ReadPort(rig.port, all.size()), all);

  rig.port.close();
  char c;
  pollfd p{peer, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, static_cast<int>(kPeerTimeout.count())), 1);
  EXPECT_EQ(read(peer, &c, 1), 0);  // end of file
}

// The line reads ahead of the port; what arrives while a transmit waits is kept behind that.
TEST(SerialTcp, AFloodArrivesInOrderWhileATransmitWaitsForThePeer) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  PortWithWaits rig(MakeHostSerialDevice("tcp:127.0.0.1:" + listener.port()));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const int peer = listener.accepted();
  ASSERT_GE(peer, 0);
  std::string flood(512 * 1024, '\0');
  for (std::size_t i = 0; i < flood.size(); ++i) flood[i] = static_cast<char>('a' + i % 23 + i / 4099 % 3);
  // Small buffers on the peer's side, so neither side's writes can end in the kernel's.
  const int small = 16 * 1024;
  setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  setsockopt(peer, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string reply(16 << 20, 'r');
  std::string echoed;
  // The peer sends its flood before it reads anything of ours.
  std::thread remote([&] {
    WriteFd(peer, flood);
    echoed = ReadFd(peer, reply.size(), std::chrono::seconds(20));
  });
  std::string got = ReadPort(rig.port, 1000);
  // The write waits for the peer, taking in its flood meanwhile.
  EXPECT_EQ(ErrorFrom([&] { rig.port.write(reply); }), 0);
  got += ReadPort(rig.port, flood.size() - got.size());
  remote.join();
  EXPECT_EQ(echoed.size(), reply.size());
  ASSERT_EQ(got.size(), flood.size());
  EXPECT_TRUE(got == flood);
}

TEST(SerialTcp, Ipv6AddressInBrackets) {
  TcpListener listener(AF_INET6);
  if (!listener.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  PortOnLine rig(MakeHostSerialDevice("tcp:[::1]:" + listener.port()));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  ASSERT_GE(listener.accepted(), 0);
  rig.port.write("v6");
  EXPECT_EQ(ReadFd(listener.accepted(), 2), "v6");
}

TEST(SerialTcp, RefusedConnectionRaisesDeviceUnavailable) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  const std::string port = listener.port();
  listener.stopListening();
  PortOnLine rig(MakeHostSerialDevice("tcp:127.0.0.1:" + port));
  try {
    rig.port.open("COM1:9600,N,8,1,CS,DS");
    ADD_FAILURE() << "connected";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.number(), err::kDeviceUnavailable);
    EXPECT_NE(e.detail().find("refused"), std::string::npos) << e.detail();
  }
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(SerialTcp, PeerClosingLeavesAQuietLine) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  PortOnLine rig(MakeHostSerialDevice("tcp:127.0.0.1:" + listener.port()));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  ASSERT_GE(listener.accepted(), 0);
  ASSERT_TRUE(WriteFd(listener.accepted(), "last words"));
  listener.dropPeer();
  EXPECT_EQ(ReadPort(rig.port, 64), "last words");
  EXPECT_EQ(rig.port.pollFd(), -1);
  // Writing into the closed connection neither fails nor raises SIGPIPE.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ErrorFrom([&] { rig.port.write("hello?"); }), 0);
}

// Counts the waits the port's open went through.
struct CountingParticipant final : WaitParticipant {
  void prepareWait(WaitList&) override { ++prepared; }
  void serviceWait(const WaitList&) override {}
  int prepared = 0;
};

TEST(SerialTcp, ANameIsLookedUpAndConnectedInsideTheProgramsWait) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  PortWithWaits rig(MakeHostSerialDevice("tcp:localhost:" + listener.port()));
  CountingParticipant screen;
  rig.waits.addParticipant(screen);
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  EXPECT_TRUE(rig.port.isOpen());
  EXPECT_GE(screen.prepared, 1);  // the open waited where the screen is drawn and keys are kept
  const int peer = listener.accepted();
  ASSERT_GE(peer, 0);
  rig.port.write("by name");
  EXPECT_EQ(ReadFd(peer, 7), "by name");
}

TEST(SerialTcp, AReopenKeepsTheConnectionAndAHangUpMakesANewOne) {
  TcpListener listener;
  ASSERT_TRUE(listener.ok());
  PortWithWaits rig(MakeHostSerialDevice("tcp:127.0.0.1:" + listener.port()));
  rig.port.open("COM1:300,N,8,1");
  const int first = listener.accepted();
  ASSERT_GE(first, 0);
  ASSERT_TRUE(WriteFd(first, "greeting"));
  EXPECT_EQ(ReadPort(rig.port, 8), "greeting");
  // Start-up's close and open around the format command: one connection that stays.
  rig.port.write("\x0E" "F 4\r");
  rig.port.reopen("COM1:300,N,8,1,CS,DS");
  rig.port.write("after");
  EXPECT_EQ(ReadFd(first, 10), "\x0E" "F 4\rafter");
  EXPECT_EQ(rig.port.params().cts_timeout_ms, 0);

  // A hang-up drops it, and the open after it connects again.
  rig.port.close();
  rig.port.open("COM1:300,N,8,1");
  EXPECT_EQ(ReadFd(first, 1), "");  // end of file for the old connection
  listener.dropPeer();
  const int second = listener.accepted();
  ASSERT_GE(second, 0);
  rig.port.write("again");
  EXPECT_EQ(ReadFd(second, 5), "again");
}

}  // namespace
}  // namespace zarnok
