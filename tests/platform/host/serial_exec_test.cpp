// The exec line: a shell command on a pty, started by open and hung up by close.

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <set>
#include <sstream>
#include <string>

#include "platform/host/serial_fd_line.h"
#include "serial_line_test_util.h"

namespace zarnok {
namespace {

using namespace zarnok::testing;

bool ProcessExists(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

// Reads from the port until `text` has come (or the time is up); returns all that came.
std::string ReadPortUntil(SerialPort& port, const std::string& text) {
  std::string got;
  while (got.find(text) == std::string::npos) {
    const std::string more = ReadPort(port, 1);
    if (more.empty()) break;
    got += more;
  }
  return got;
}

// A command that puts its own terminal in raw mode before it reads: every byte is its own.
constexpr const char* kRawCat = "exec:stty raw -echo; echo READY; exec cat";

TEST(SerialExec, CatEchoesEveryByteValue) {
  PortOnLine rig(MakeHostSerialDevice(kRawCat));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  ASSERT_EQ(ReadLine(rig.port), "READY");
  const std::string all = AllByteValues();
  rig.port.write(all);
  EXPECT_EQ(ReadPort(rig.port, all.size()), all);
}

TEST(SerialExec, LongWriteToAnEchoingPeerDoesNotDeadlock) {
  // cat writes back while we are still writing; both sides' buffers are far smaller than this.
  PortOnLine rig(MakeHostSerialDevice(kRawCat));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  ASSERT_EQ(ReadLine(rig.port), "READY");
  dynamic_cast<FdSerialLine&>(*rig.com1).setStallTimeout(std::chrono::milliseconds(2000));
  std::string block;
  for (int i = 0; i < 1024; ++i) block += AllByteValues();
  rig.port.write(block);
  const std::string back = ReadPort(rig.port, block.size());
  EXPECT_EQ(back.size(), block.size());
  EXPECT_TRUE(back == block);
}

// The command's terminal is the one a login gets: cooked modes, 80x24, TERM=dumb, its own
// session with the pty as its controlling terminal.
TEST(SerialExec, CommandGetsALoginTerminal) {
  PortOnLine rig(MakeHostSerialDevice(
      "exec:stty -a; echo TERM=$TERM; echo SIZE=$(stty size); echo PID=$$ SID=$(cut -d' ' -f6 /proc/$$/stat);"
      " exec 3</dev/tty && echo CTTY=yes; echo END"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const std::string out = ReadPortUntil(rig.port, "END\r\n");
  ASSERT_NE(out.find("END\r\n"), std::string::npos) << out;  // ONLCR: lines end in CR LF
  std::istringstream words(out);
  std::set<std::string> modes;
  for (std::string w; words >> w;) modes.insert(w);
  for (const char* mode : {"icanon", "echo", "icrnl", "opost", "onlcr", "isig", "cs8"}) {
    EXPECT_TRUE(modes.count(mode)) << mode << "\n" << out;
  }
  EXPECT_NE(out.find("erase = ^H"), std::string::npos) << out;
  EXPECT_NE(out.find("TERM=dumb\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("SIZE=24 80\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("CTTY=yes\r\n"), std::string::npos) << out;
  const std::size_t pid_at = out.find("PID="), sid_at = out.find(" SID=");
  ASSERT_NE(sid_at, std::string::npos) << out;
  EXPECT_EQ(out.substr(pid_at + 4, sid_at - pid_at - 4), out.substr(sid_at + 5, sid_at - pid_at - 4)) << out;
}

TEST(SerialExec, AShellAnswersTypedLinesAndTheCommandCanChooseItsTerminalType) {
  PortOnLine rig(MakeHostSerialDevice("exec:TERM=ibm3101 /bin/sh"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  rig.port.write("echo \"$TERM\"x\bY\r");  // typed as a user would: a slip mended with Backspace
  const std::string out = ReadPortUntil(rig.port, "ibm3101Y\r\n");
  EXPECT_NE(out.find("ibm3101Y\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("echo \"$TERM\"x\b \bY\r\n"), std::string::npos) << out;  // echoed and erased
}

// A pty has no framing: with 7 data bits the 8th bit is cleared both ways, as on a 7-bit line.
TEST(SerialExec, SevenDataBitsClearTheEighthBitBothWays) {
  PortOnLine rig(MakeHostSerialDevice("exec:stty raw -echo; printf '\\341'; head -c 1 | od -An -tx1"));
  rig.port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(ReadPort(rig.port, 1), "a");  // 0xE1 sent
  rig.port.write("\xC1");
  EXPECT_NE(ReadPortUntil(rig.port, "41").find("41"), std::string::npos);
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

TEST(SerialExec, ReopenKeepsARunningChildAndStartsOneThatHasEnded) {
  PortOnLine rig(MakeHostSerialDevice("exec:echo $$; stty raw -echo; head -c 1 >/dev/null; echo done"));
  rig.port.open("COM1:9600,N,8,1,CS,DS");
  const pid_t first = std::stoi(ReadLine(rig.port));
  rig.port.reopen("COM1:300,E,7,1,CS,DS");
  EXPECT_TRUE(ProcessExists(first));
  rig.port.write("x");  // the child ends
  EXPECT_NE(ReadPortUntil(rig.port, "done").find("done"), std::string::npos);
  while (!ReadPort(rig.port, 1, std::chrono::milliseconds(200)).empty()) {
  }  // the line end, then the hang-up of a child that has gone
  rig.port.reopen("COM1:9600,N,8,1,CS,DS");
  EXPECT_NE(std::stoi(ReadLine(rig.port)), first);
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
