// The real program with its default line, the built-in modem, dialing a real telnet server:
// Debian's telnetd with a shell behind it, put on a port of 127.0.0.1 by socat.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <memory>

#include "e2e_support.h"
#include "net_support.h"
#include "telnet_server.h"
#include "xmodem_support.h"

namespace zarnok::e2e {
namespace {

// The program in tmux, in a folder of its own, with a telnet server to dial.
class ModemE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access(kTelnetd, X_OK) != 0) GTEST_SKIP() << kTelnetd << " is missing (scripts/install-deps.sh installs it)";
    ASSERT_TRUE(server_.ready());
    tmux_ = std::make_unique<Tmux>(ZarnokCommand(""), dir_.path());
  }
  // Past the first screen, dials the server and waits for its shell's prompt.
  void DialTheShell() {
    ASSERT_TRUE(tmux().waitFor("Hit any key to continue ...")) << tmux().screenText();
    tmux().keys("Enter");
    ASSERT_TRUE(tmux().waitFor("===Proceed ...")) << tmux().screenText();
    tmux().type("ATDT 127.0.0.1:" + std::to_string(server_.port()));
    tmux().keys("Enter");
    ASSERT_TRUE(tmux().waitFor("CONNECT 300")) << tmux().screenText();
    ASSERT_TRUE(tmux().waitFor("# ")) << tmux().screenText();  // the shell's prompt
  }
  // A command line for the remote shell, and the text it shows when it has run.
  void RunInShell(const std::string& command, const std::string& shows) {
    tmux().type(command);
    tmux().keys("Enter");
    ASSERT_TRUE(tmux().waitFor(shows)) << tmux().screenText();
  }
  const Tmux& tmux() const { return *tmux_; }

  TelnetServer server_;
  TempFolder dir_;
  std::unique_ptr<Tmux> tmux_;
};

// CP437's 242, the telnet Data Mark's byte, as the screen shows it.
constexpr const char* kDataMarkGlyph = "\u2265";

TEST_F(ModemE2ETest, TheDefaultLineDialsATelnetServerAndRunsACommandInItsShell) {
  ASSERT_TRUE(tmux().waitFor("COM1: is built-in modem")) << tmux().screenText();
  EXPECT_TRUE(tmux().shows("To dial, type ATDT host:port")) << tmux().screenText();
  ASSERT_NO_FATAL_FAILURE(DialTheShell());
  ASSERT_NO_FATAL_FAILURE(RunInShell("echo zz$((6*7)) $TERM", "zz42 ansi"));

  // Back to the modem with the call up, then hang up.
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux().type("+++");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  tmux().type("ATH");
  tmux().keys("Enter");
  ASSERT_TRUE(tmux().waitFor("ATH")) << tmux().screenText();
  tmux().type("ATI");  // no call now: the modem answers
  tmux().keys("Enter");
  EXPECT_TRUE(tmux().waitFor("ZARNOK built-in modem")) << tmux().screenText();
}

// XMODEM through the call: sx and rx run in the remote shell, the file byte-exact both ways.
TEST_F(ModemE2ETest, AFileGoesBothWaysWithXmodemToAndFromTheRemoteShell) {
  const std::string data = RandomBytes(50 * 1024 + 3, 13);
  dir_.write("remote.dat", data);
  dir_.write("LOCAL.BIN", data);
  ASSERT_NO_FATAL_FAILURE(DialTheShell());

  // From the remote: sx waits for our start.
  tmux().type("cd " + Quote(dir_.path().string()) + " && sx -X -q remote.dat 2>/dev/null");
  tmux().keys("Enter");
  tmux().keys("M-r");
  ASSERT_TRUE(tmux().waitFor("===RECEIVE A FILE===")) << tmux().screenText();
  tmux().type("fetched.bin=x");
  tmux().keys("Enter");
  ASSERT_TRUE(tmux().waitFor("===RECEIPT OF FILE B:FETCHED.BIN TERMINATED===", 60)) << tmux().screenText();
  EXPECT_TRUE(tmux().shows("***End of File - verified")) << tmux().screenText();
  EXPECT_TRUE(dir_.read("FETCHED.BIN") == Filled(data, '\x1A')) << "the file differs";

  // To the remote: rx asks for the start. On a terminal rx clears what it has written but not
  // yet sent when it ends, its last ACK among it; through a pipe that ACK gets out.
  ASSERT_TRUE(tmux().clearScreen()) << tmux().screenText();
  tmux().type("rx -X -q stored.dat 2>/dev/null | cat");
  tmux().keys("Enter");
  tmux().keys("M-t");
  ASSERT_TRUE(tmux().waitFor("===TRANSMIT A FILE===")) << tmux().screenText();
  tmux().type("local.bin=x");
  tmux().keys("Enter");
  ASSERT_TRUE(tmux().waitFor("***Sending End Marker", 60)) << tmux().screenText();
  // rx can still lose that ACK when its own terminal is flushed as it ends: then the end marker
  // goes out again every ten seconds, and what rx stored is what counts.
  if (!tmux().waitFor("===END OF FILE B:LOCAL.BIN===", 25)) {
    ASSERT_TRUE(tmux().shows("***Sending End Marker ***Sending End Marker")) << tmux().screenText();
    tmux().keys("M-t");
    ASSERT_TRUE(tmux().waitFor("===TRANSMISSION OF FILE B:LOCAL.BIN TERMINATED===")) << tmux().screenText();
  }
  EXPECT_TRUE(dir_.read("stored.dat") == Filled(data, '\0')) << "the file differs";
  // rx and sx flush their terminal as they end, and telnetd follows that with a Synch.
  EXPECT_FALSE(tmux().shows(kDataMarkGlyph)) << tmux().screenText();
}

// telnetd answers an interrupt with a Synch: the IAC DM, its IAC sent as urgent data.
TEST_F(ModemE2ETest, AnInterruptInTheRemoteShellShowsNoDataMark) {
  ASSERT_NO_FATAL_FAILURE(DialTheShell());
  ASSERT_NO_FATAL_FAILURE(RunInShell("echo zz$((1+1)); sleep 30", "zz2"));
  tmux().keys("C-c");
  ASSERT_NO_FATAL_FAILURE(RunInShell("echo back$((2+3))", "back5"));
  EXPECT_FALSE(tmux().shows(kDataMarkGlyph)) << tmux().screenText();
}

// Row 25 is the status line: the host's window is 80x24.
TEST_F(ModemE2ETest, TheHostSeesAWindowOf80By24) {
  ASSERT_NO_FATAL_FAILURE(DialTheShell());
  ASSERT_NO_FATAL_FAILURE(RunInShell("echo size $(stty size)", "size 24 80"));
}

// A text upload into `cat > file`: the modem takes the program's own command before the
// transmission ("T 0") out of the data, since the line was quiet for the guard time before it.
TEST_F(ModemE2ETest, ATextUploadArrivesWithoutTheModemsCommand) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + " of the upload\n";
  dir_.write("UP.TXT", text + "\x1A");  // a text transmission ends at the end-of-file byte
  ASSERT_NO_FATAL_FAILURE(DialTheShell());
  ASSERT_NO_FATAL_FAILURE(RunInShell("cd " + Quote(dir_.path().string()) + " && stty -echo && cat > got.txt", "cat > got.txt"));
  tmux().keys("M-t");
  ASSERT_TRUE(tmux().waitFor("===TRANSMIT A FILE===")) << tmux().screenText();
  tmux().type("up.txt");
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // a user's pause: the guard time
  tmux().keys("Enter");
  ASSERT_TRUE(tmux().waitFor("===END OF FILE B:UP.TXT===", 30)) << tmux().screenText();
  tmux().keys("C-d");
  ASSERT_NO_FATAL_FAILURE(RunInShell("stty echo; echo done$((3+4))", "done7"));
  EXPECT_EQ(dir_.read("got.txt"), text);
}

// A full-screen program over the default line: vi (vim-tiny) in the remote shell on a file,
// a line inserted, the file saved. After every step zarnok's rows 1-24 show what a reference
// terminal (tmux, TERM=ansi, 80x24) shows for the same program and keys, its row 25 stays the
// status line, and the file on disk has the line.
TEST_F(ModemE2ETest, ViOverTheModemLooksAsInAReferenceTerminalAndSavesTheFile) {
  if (::access("/usr/bin/vim.tiny", X_OK) != 0) GTEST_SKIP() << "vim.tiny is missing (scripts/install-deps.sh installs it)";
  std::string text;
  for (int n = 1; n <= 40; ++n) text += "line " + std::to_string(n) + " of the file, a few words long\n";
  dir_.write("remote.txt", text);
  dir_.write("reference.txt", text);
  const std::string vi = "LC_ALL=C vim.tiny -u NONE -i NONE -n ";
  const Tmux reference("env TERM=ansi " + vi + "reference.txt", dir_.path(), 80, 24);
  ASSERT_TRUE(tmux().waitFor("Display mode: ANSI while the port is the built-in modem")) << tmux().screenText();
  ASSERT_NO_FATAL_FAILURE(DialTheShell());
  tmux().type("cd " + Quote(dir_.path().string()) + " && " + vi + "remote.txt");
  tmux().keys("Enter");

  // Both screens and cursors the same (the file's name aside), or both shown.
  auto same_screens = [&](const std::string& step) {
    std::vector<std::string> want, got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
      want = reference.screen();
      got = tmux().screen();
      want.resize(24);
      got.resize(24);
      want.push_back("cursor " + reference.format("#{cursor_y},#{cursor_x}"));
      got.push_back("cursor " + tmux().format("#{cursor_y},#{cursor_x}"));
      for (auto& row : want) {
        if (const std::size_t at = row.find("reference.txt"); at != std::string::npos) row.replace(at, 13, "remote.txt");
        row.erase(row.find_last_not_of(' ') + 1);
      }
      for (auto& row : got) row.erase(row.find_last_not_of(' ') + 1);
      if (want == got) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string both;
    for (std::size_t r = 0; r < want.size(); ++r) both += (want[r] == got[r] ? "  |" : "! |") + want[r] + "\n  >" + got[r] + "\n";
    ADD_FAILURE() << step << ": the reference's rows, and zarnok's under them:\n" << both;
    return false;
  };
  ASSERT_TRUE(reference.waitFor("line 1 of the file")) << reference.screenText();
  ASSERT_TRUE(same_screens("the file opened"));
  for (const auto& [step, keys] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"down three lines", {"j", "j", "j"}},
           {"a line opened and typed", {"o", "inserted over the modem"}},
           {"back to normal mode", {"Escape"}},
           {"down past the screen", {"3", "0", "j"}},
           {"back to the top", {"g", "g"}}}) {
    for (const std::string& k : keys) {
      const bool named = k == "Escape";
      reference.keys(named ? k : Quote(k), !named);
      tmux().keys(named ? k : Quote(k), !named);
    }
    ASSERT_TRUE(same_screens(step));
  }
  EXPECT_NE(tmux().screen()[24].find("Fn-E=Cont. Print"), std::string::npos) << tmux().screenText();
  tmux().type(":wq");
  tmux().keys("Enter");
  ASSERT_TRUE(tmux().waitFor("written")) << tmux().screenText();
  std::string want = text;
  want.insert(want.find("line 5 "), "inserted over the modem\n");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (dir_.read("remote.txt") != want && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(dir_.read("remote.txt"), want);
}

}  // namespace
}  // namespace zarnok::e2e
