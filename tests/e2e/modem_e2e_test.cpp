// The real program with its default line, the built-in modem, dialing a real telnet server:
// Debian's telnetd with a shell behind it, put on a port of 127.0.0.1 by socat.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include "e2e_support.h"
#include "telnet_server.h"
#include "xmodem_support.h"

namespace zarnok::e2e {
namespace {

TEST(ModemE2ETest, TheDefaultLineDialsATelnetServerAndRunsACommandInItsShell) {
  if (::access(kTelnetd, X_OK) != 0) GTEST_SKIP() << kTelnetd << " is missing (scripts/install-deps.sh installs it)";
  TelnetServer server;
  ASSERT_TRUE(server.ready());
  TempFolder dir;
  Tmux tmux(ZarnokCommand(""), dir.path());
  ASSERT_TRUE(tmux.waitFor("COM1: is built-in modem")) << tmux.screenText();
  EXPECT_TRUE(tmux.shows("To dial, type ATDT host:port")) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();

  tmux.type("ATDT 127.0.0.1:" + std::to_string(server.port()));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("CONNECT 300")) << tmux.screenText();
  ASSERT_TRUE(tmux.waitFor("# ")) << tmux.screenText();  // the shell's prompt
  tmux.type("echo zz$((6*7)) $TERM");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("zz42 ansi")) << tmux.screenText();

  // Back to the modem with the call up, then hang up.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux.type("+++");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux.type("ATH");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("ATH")) << tmux.screenText();
  tmux.type("ATI");  // no call now: the modem answers
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("ZARNOK built-in modem")) << tmux.screenText();
}

// XMODEM through the call: sx and rx run in the remote shell, the file byte-exact both ways.
TEST(ModemE2ETest, AFileGoesBothWaysWithXmodemToAndFromTheRemoteShell) {
  if (::access(kTelnetd, X_OK) != 0) GTEST_SKIP() << kTelnetd << " is missing (scripts/install-deps.sh installs it)";
  TelnetServer server;
  ASSERT_TRUE(server.ready());
  TempFolder dir;
  const std::string data = RandomBytes(50 * 1024 + 3, 13);
  dir.write("remote.dat", data);
  dir.write("LOCAL.BIN", data);
  Tmux tmux(ZarnokCommand(""), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  tmux.type("ATDT 127.0.0.1:" + std::to_string(server.port()));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("CONNECT 300")) << tmux.screenText();
  ASSERT_TRUE(tmux.waitFor("# ")) << tmux.screenText();

  // From the remote: sx waits for our start.
  tmux.type("cd " + Quote(dir.path().string()) + " && sx -X -q remote.dat 2>/dev/null");
  tmux.keys("Enter");
  tmux.keys("M-r");
  ASSERT_TRUE(tmux.waitFor("===RECEIVE A FILE===")) << tmux.screenText();
  tmux.type("fetched.bin=x");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===RECEIPT OF FILE B:FETCHED.BIN TERMINATED===", 60)) << tmux.screenText();
  EXPECT_TRUE(tmux.shows("***End of File - verified")) << tmux.screenText();
  EXPECT_TRUE(dir.read("FETCHED.BIN") == Filled(data, '\x1A')) << "the file differs";

  // To the remote: rx asks for the start. On a terminal rx clears what it has written but not
  // yet sent when it ends, its last ACK among it; through a pipe that ACK gets out.
  tmux.keys("M-c");
  tmux.type("rx -X -q stored.dat 2>/dev/null | cat");
  tmux.keys("Enter");
  tmux.keys("M-t");
  ASSERT_TRUE(tmux.waitFor("===TRANSMIT A FILE===")) << tmux.screenText();
  tmux.type("local.bin=x");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("***Sending End Marker", 60)) << tmux.screenText();
  // rx can still lose that ACK when its own terminal is flushed as it ends: then the end marker
  // goes out again every ten seconds, and what rx stored is what counts.
  if (!tmux.waitFor("===END OF FILE B:LOCAL.BIN===", 25)) {
    ASSERT_TRUE(tmux.shows("***Sending End Marker ***Sending End Marker")) << tmux.screenText();
    tmux.keys("M-t");
    ASSERT_TRUE(tmux.waitFor("===TRANSMISSION OF FILE B:LOCAL.BIN TERMINATED===")) << tmux.screenText();
  }
  EXPECT_TRUE(dir.read("stored.dat") == Filled(data, '\0')) << "the file differs";
}

}  // namespace
}  // namespace zarnok::e2e
