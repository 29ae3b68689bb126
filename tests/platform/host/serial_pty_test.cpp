// The pty line: a peer program attaches through the symlink and talks to the port.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/host/serial_host_lines.h"

#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;
namespace fs = std::filesystem;

class SerialPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "zarnok-pty-XXXXXX").string();
    ASSERT_NE(mkdtemp(templ.data()), nullptr);
    dir_ = templ;
    link_ = (dir_ / "com1").string();
  }
  void TearDown() override {
    if (peer_ >= 0) close(peer_);
    fs::remove_all(dir_);
  }
  int attachPeer() {
    peer_ = open(link_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    return peer_;
  }

  fs::path dir_;
  std::string link_;
  int peer_ = -1;
};

TEST_F(SerialPtyTest, PeerOnTheLinkTalksToThePort) {
  PortOnLine rig(MakeHostSerialDevice("pty:" + link_));
  ASSERT_TRUE(fs::is_symlink(link_));
  EXPECT_EQ(rig.com1->describe().find(fs::read_symlink(link_).string()), 0u) << rig.com1->describe();
  ASSERT_GE(attachPeer(), 0);
  EXPECT_TRUE(isatty(peer_));

  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const std::string all = AllByteValues();
  ASSERT_TRUE(WriteFd(peer_, all));
  EXPECT_EQ(ReadPort(rig.port, all.size()), all);
  rig.port.write(all);
  EXPECT_EQ(ReadFd(peer_, all.size()), all);
}

TEST_F(SerialPtyTest, SevenDataBitsClearTheEighthBitBothWays) {
  PortOnLine rig(MakeHostSerialDevice("pty:" + link_));
  ASSERT_GE(attachPeer(), 0);
  rig.port.open("COM1:300,E,7,1,CS,DS");
  ASSERT_TRUE(WriteFd(peer_, "\xC1\xFF"));
  EXPECT_EQ(ReadPort(rig.port, 2), "A\x7F");
  rig.port.write("\xE2\x80");
  EXPECT_EQ(ReadFd(peer_, 2), std::string("b\0", 2));
  rig.port.open("COM1:300,N,8,1,CS,DS");  // back to 8 bits: everything passes again
  ASSERT_TRUE(WriteFd(peer_, "\xC1"));
  EXPECT_EQ(ReadPort(rig.port, 1), "\xC1");
}

TEST_F(SerialPtyTest, PeerCanAttachBeforeThePortOpensAndInputWhileClosedIsDropped) {
  PortOnLine rig(MakeHostSerialDevice("pty:" + link_));
  ASSERT_GE(attachPeer(), 0);
  ASSERT_TRUE(WriteFd(peer_, "before open"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  rig.port.close();
  ASSERT_TRUE(WriteFd(peer_, "while closed"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  ASSERT_TRUE(WriteFd(peer_, "now"));
  EXPECT_EQ(ReadPort(rig.port, 3), "now");
  // The peer leaving and coming back does not end the line.
  close(peer_);
  ASSERT_GE(attachPeer(), 0);
  ASSERT_TRUE(WriteFd(peer_, "back"));
  EXPECT_EQ(ReadPort(rig.port, 4), "back");
}

TEST_F(SerialPtyTest, WhileATransmitWaitsAFullHoldingBufferHoldsThePeerBackAndLosesNothing) {
  std::unique_ptr<FdSerialLine> line = MakePtyLine(link_);
  line->setStallTimeout(std::chrono::milliseconds(300));
  FdSerialLine& pty = *line;
  PortOnLine rig(std::move(line));
  ASSERT_GE(attachPeer(), 0);
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  EXPECT_FALSE(pty.canOverrun());
  // The peer writes more than the holding buffer takes before it reads anything, so our
  // transmit and its writes stall each other; the transmit gives up with 24 and nothing the
  // peer sent is lost.
  std::string sent(FdSerialLine::kStashLimit + 300'000, '\0');
  for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 23);
  std::thread peer([&] { WriteFd(peer_, sent, std::chrono::seconds(20)); });
  EXPECT_EQ(ErrorFrom([&] { rig.port.write(std::string(FdSerialLine::kStashLimit, 'w')); }), err::kDeviceTimeout);
  const std::string got = ReadPort(rig.port, sent.size(), std::chrono::seconds(20));
  peer.join();
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
  EXPECT_FALSE(pty.takeOverrun());
}

TEST_F(SerialPtyTest, StaleSymlinkIsReplacedAndRemovedAtTheEnd) {
  fs::create_symlink("/dev/pts/zarnok-gone", link_);
  {
    auto line = MakeHostSerialDevice("pty:" + link_);
    EXPECT_NE(fs::read_symlink(link_), "/dev/pts/zarnok-gone");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link_)));
}

TEST_F(SerialPtyTest, RefusesToReplaceAnythingButASymlink) {
  std::ofstream(link_) << "precious";
  EXPECT_THROW(MakeHostSerialDevice("pty:" + link_), std::runtime_error);
  std::ifstream in(link_);
  std::string content;
  in >> content;
  EXPECT_EQ(content, "precious");
}

TEST_F(SerialPtyTest, PlainPtyNamesItsSlave) {
  auto line = MakeHostSerialDevice("pty");
  const std::string slave = line->describe();
  const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(fd, 0) << slave;
  EXPECT_TRUE(isatty(fd));
  close(fd);
}

}  // namespace
}  // namespace zarnok
