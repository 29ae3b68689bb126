// The exec line: a shell command on a pty, started by open and hung up by close.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/host/serial_fd_line.h"
#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST(SerialExec, CatEchoesEveryByteValue) {
  PortOnLine rig(MakeHostSerialDevice("exec:cat"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const std::string all = AllByteValues();
  rig.port.write(all);
  EXPECT_EQ(ReadPort(rig.port, all.size()), all);
}

TEST(SerialExec, LongWriteToAnEchoingPeerDoesNotDeadlock) {
  // cat writes back while we are still writing; both sides' buffers are far smaller than this.
  PortOnLine rig(MakeHostSerialDevice("exec:cat"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  dynamic_cast<FdSerialLine&>(*rig.com1).setStallTimeout(std::chrono::milliseconds(2000));
  std::string block;
  for (int i = 0; i < 1024; ++i) block += AllByteValues();
  rig.port.write(block);
  const std::string back = ReadPort(rig.port, block.size());
  EXPECT_EQ(back.size(), block.size());
  EXPECT_TRUE(back == block);
}

TEST(SerialExec, CloseHangsUpTheChildAndOpenStartsANewOne) {
  PortOnLine rig(MakeHostSerialDevice("exec:echo $$; exec cat"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const pid_t first = std::stoi(ReadLine(rig.port));
  ASSERT_TRUE(ProcessExists(first));

  rig.port.close();
  EXPECT_FALSE(ProcessExists(first));

  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const pid_t second = std::stoi(ReadLine(rig.port));
  EXPECT_NE(second, first);
  rig.port.write("still here");
  EXPECT_EQ(ReadPort(rig.port, 10), "still here");
}

TEST(SerialExec, ChildIgnoringHangUpIsKilled) {
  PortOnLine rig(MakeHostSerialDevice("exec:trap '' HUP; echo $$; while :; do sleep 1; done"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const pid_t child = std::stoi(ReadLine(rig.port));
  const auto start = std::chrono::steady_clock::now();
  rig.port.close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  EXPECT_FALSE(ProcessExists(child));
}

TEST(SerialExec, CommandThatEndsLeavesAQuietLine) {
  PortOnLine rig(MakeHostSerialDevice("exec:echo bye"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  EXPECT_EQ(ReadLine(rig.port), "bye");
  EXPECT_EQ(ReadPort(rig.port, 1, std::chrono::milliseconds(200)), "");
  EXPECT_EQ(rig.port.pollFd(), -1);
  EXPECT_EQ(ErrorFrom([&] { rig.port.write("anyone?"); }), 0);
  rig.port.close();
  EXPECT_FALSE(rig.port.isOpen());
}

TEST(SerialExec, MissingCommandIsAQuietLineNotAnError) {
  PortOnLine rig(MakeHostSerialDevice("exec:/nonexistent/zarnok-modem 2>/dev/null"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  EXPECT_EQ(ReadPort(rig.port, 1, std::chrono::milliseconds(500)), "");
  EXPECT_EQ(ErrorFrom([&] { rig.port.write("x"); }), 0);
}

}  // namespace
}  // namespace zarnok
