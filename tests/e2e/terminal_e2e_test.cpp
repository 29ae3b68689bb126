// The real program in tmux, with a real peer on a pseudo-terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>

#include "e2e_support.h"
#include "pty_session_test.h"

namespace zarnok::e2e {
namespace {

class TerminalE2ETest : public PtySessionTest {};

TEST_F(TerminalE2ETest, StartsUpAndCarriesTextBothWays) {
  StartZarnok();
  EXPECT_TRUE(tmux_->shows("** ZARNOK   Version 1.1C **"));
  ToTerminal();
  EXPECT_TRUE(tmux_->shows("FOR THE IBM PC JR. ONLY"));
  EXPECT_TRUE(tmux_->shows("Fn-E=Cont. Print Alt-T=Tran"));

  // Typed text reaches the line byte for byte; Backspace goes as 8, Ctrl-J as a line feed.
  tmux_->type("Hello, world! ~{}|\\");
  tmux_->keys("BSpace");
  tmux_->keys("Enter");
  tmux_->keys("C-j");
  tmux_->keys("C-a");
  EXPECT_EQ(peer_.readUntil("\x01"), "Hello, world! ~{}|\\\b\r\n\x01");

  // Text from the peer is shown.
  peer_.send("Welcome to the board\r\nline two");
  EXPECT_TRUE(tmux_->waitFor("Welcome to the board")) << tmux_->screenText();
  EXPECT_TRUE(tmux_->waitFor("line two"));
  const auto rows = tmux_->screen();
  EXPECT_EQ(rows[1].substr(0, 20), "Welcome to the board");
  EXPECT_EQ(rows[2].substr(0, 8), "line two");
}

TEST_F(TerminalE2ETest, FunctionKeysAndCommandKeysReachTheirActions) {
  // Key file with texts for F1, Alt-F3, Shift-F2 and Ctrl-F10.
  auto record = [](const std::string& text) {
    std::string r = text;
    r.resize(126, ' ');
    r.push_back(static_cast<char>(text.size()));
    r.push_back('\0');
    return r;
  };
  std::string header = "INITIALIII";
  header.resize(128, ' ');
  std::string file = header;
  for (int slot = 1; slot <= 40; ++slot) {
    std::string text;
    if (slot == 1) text = "<f1>";
    if (slot == 13) text = "<alt-f3>";
    if (slot == 22) text = "<shift-f2>";
    if (slot == 40) text = "<ctrl-f10>";
    file += record(text);
  }
  dir_.write("qorvid.key", file);
  StartZarnok("--lpt1 " + dir_.file("printout.txt"));
  ToTerminal();

  tmux_->keys("F1");
  tmux_->keys("M-F3");
  tmux_->keys("S-F2");
  tmux_->keys("C-F10");
  EXPECT_EQ(peer_.readUntil("<ctrl-f10>"), "<f1><alt-f3><shift-f2><ctrl-f10>");

  tmux_->keys("M-e");
  EXPECT_TRUE(tmux_->waitFor("===ECHO ON===")) << tmux_->screenText();
  tmux_->keys("C-PageUp");
  EXPECT_TRUE(tmux_->waitFor("===PRINTOUT ON===")) << tmux_->screenText();
  tmux_->keys("Home");
  EXPECT_TRUE(tmux_->waitFor("COMMAND SUMMARY")) << tmux_->screenText();
  tmux_->keys("M-l");
  EXPECT_TRUE(tmux_->waitFor("===SPECIFY LOGGED DRIVE===")) << tmux_->screenText();
  tmux_->type("a");
  tmux_->keys("Enter");
  EXPECT_TRUE(tmux_->waitFor("Current default for file specs: B:"));
  // Keys without an action of their own send nothing down the line.
  peer_.clear();
  tmux_->keys("End");
  tmux_->keys("C-End");
  tmux_->keys("Up");
  tmux_->keys("Left");
  EXPECT_EQ(peer_.readUntil("\x1D"), "\x1D");

  // Received text goes to the printer as ordinary lines.
  peer_.send("\r\nprinted line\r\n");  // the echoed cursor-left code moved the cursor up a row
  EXPECT_TRUE(tmux_->waitFor("printed line")) << tmux_->screenText();
  tmux_->keys("C-PageUp");
  EXPECT_TRUE(tmux_->waitFor("===PRINTOUT OFF==="));
  EXPECT_NE(dir_.read("printout.txt").find("printed line\n"), std::string::npos) << dir_.read("printout.txt");
}

// A printer that stops working is a printer switched off: the alerts, printout off, the
// terminal goes on.
TEST_F(TerminalE2ETest, APrinterFileWhoseFolderHasGoneIsSwitchedOff) {
  std::filesystem::create_directory(dir_.path() / "printer");
  StartZarnok("--lpt1 " + Quote(dir_.file("printer/printout.txt")));
  ToTerminal();
  std::filesystem::remove_all(dir_.path() / "printer");
  tmux_->keys("C-PageUp");
  EXPECT_TRUE(tmux_->waitFor("<<TIMEOUT>><<PRINTOUT OFF>>")) << tmux_->screenText();
  EXPECT_FALSE(tmux_->shows("NON-RECOVERABLE"));
  tmux_->type("x");
  EXPECT_EQ(peer_.readUntil("x"), "x");
}

TEST_F(TerminalE2ETest, APrinterCommandThatEndsIsSwitchedOff) {
  StartZarnok("--lpt1 " + Quote("|exit 0"));
  ToTerminal();
  tmux_->keys("C-PageUp");
  ASSERT_TRUE(tmux_->waitFor("===PRINTOUT ON===")) << tmux_->screenText();
  // The command may still be starting: lines go on until the pipe reports it has ended.
  for (int i = 0; i < 100 && !tmux_->shows("<<TIMEOUT>><<PRINTOUT OFF>>"); ++i) {
    peer_.send("a line for the printer\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  EXPECT_TRUE(tmux_->shows("<<TIMEOUT>><<PRINTOUT OFF>>")) << tmux_->screenText();
  EXPECT_FALSE(tmux_->shows("NON-RECOVERABLE"));
}

TEST_F(TerminalE2ETest, ADamagedDefaultsFileIsRebuiltWithTheMessage) {
  dir_.write("qorvid.def", "\"NOT THE MARKER\"\r\n\"Baud rate\",\"1200\"\r\n\x1A");
  StartZarnok();
  EXPECT_TRUE(tmux_->shows("*** Re-initializing Default File ***")) << tmux_->screenText();
  const std::string rebuilt = dir_.read("qorvid.def");
  EXPECT_EQ(rebuilt.substr(0, 14), "\"INITIALIII\"\r\n");
  EXPECT_NE(rebuilt.find("\"Baud rate\",\"300\"\r\n"), std::string::npos);
  EXPECT_EQ(rebuilt.back(), '\x1A');
}

TEST_F(TerminalE2ETest, ExitEndsTheProgramAndRestoresTheTerminal) {
  StartZarnok();
  ToTerminal();
  tmux_->keys("M-x");
  ASSERT_TRUE(tmux_->waitFor("Do you want to do this (y/n)?"));
  tmux_->type("y");
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!tmux_->paneDead() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(tmux_->paneDead());
}

// A line that cannot be opened: the screen gives the program's message; standard error, once
// the terminal is back, says why, and the log given with --log has the error with its place.
struct UnopenableLine {
  std::string name;
  std::string line;    // what --com1 gets; {dir} is the test's folder
  std::string reason;  // the host's words after the line
};

void PrintTo(const UnopenableLine& l, std::ostream* os) { *os << l.line; }

class UnopenableLineE2ETest : public ::testing::TestWithParam<UnopenableLine> {};

TEST_P(UnopenableLineE2ETest, IsExplainedOnStandardErrorAndInTheLog) {
  TempFolder dir;
  dir.write("plain.txt", "not a terminal");
  auto in_dir = [&](std::string text) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path().string());
    return text;
  };
  const std::string line = in_dir(GetParam().line), reason = in_dir(GetParam().reason);
  const std::string log = dir.file("zarnok.log");
  Tmux tmux(ZarnokCommand("--com1 " + Quote(line) + " --log " + Quote(log)) + " 2>" + Quote(dir.file("err.txt")),
            dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("*** This program requires that you have a serial port.")) << tmux.screenText();
  for (int i = 0; i < 300 && !tmux.paneDead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_TRUE(tmux.paneDead());
  EXPECT_EQ(dir.read("err.txt"), "zarnok: COM1: cannot be opened: " + reason + "\n");
  EXPECT_NE(dir.read("zarnok.log").find("error 68 at line 1300 (Device unavailable): " + reason + "\n"),
            std::string::npos)
      << dir.read("zarnok.log");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnopenableLineE2ETest,
    ::testing::Values(UnopenableLine{"NoSuchDevice", "/dev/zarnok-no-such-line",
                                     "/dev/zarnok-no-such-line: No such file or directory"},
                      UnopenableLine{"NotATerminal", "{dir}/plain.txt", "{dir}/plain.txt: Inappropriate ioctl for device"},
                      UnopenableLine{"ConnectionRefused", "tcp:127.0.0.1:1", "tcp:127.0.0.1:1: Connection refused"}),
    [](const ::testing::TestParamInfo<UnopenableLine>& info) { return info.param.name; });

// A signal that ends the program during a capture: every byte received is in the file, the
// user's terminal comes back (modes, normal screen), the pty:LINK link is gone, and the program
// ends by that signal. The shell behind it notes its terminal's modes afterwards.
class SignalE2ETest : public ::testing::TestWithParam<int> {
 protected:
  // The program's pid: the one child of the shell in the window.
  static int ProgramPid(int shell) {
    std::ifstream in("/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell) + "/children");
    int pid = 0;
    in >> pid;
    return pid;
  }
};

TEST_P(SignalE2ETest, KeepsTheCaptureRestoresTheTerminalAndRemovesTheLink) {
  TempFolder dir;
  const std::string link = dir.file("line");
  const std::string shell = ZarnokCommand("--com1 pty:" + Quote(link)) + "; echo $? > " + Quote(dir.file("status.txt")) +
                            "; stty -a > " + Quote(dir.file("modes.txt")) +
                            "; tmux display -p '#{alternate_on}' > " + Quote(dir.file("alt.txt"));
  Tmux tmux("sh -c " + Quote(shell), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  PtyPeer peer;
  ASSERT_TRUE(peer.open(link));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  ASSERT_TRUE(std::filesystem::is_symlink(link));
  tmux.keys("M-r");
  ASSERT_TRUE(tmux.waitFor("===RECEIVE A FILE===")) << tmux.screenText();
  tmux.type("capture.txt");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Receiving B:CAPTURE.TXT")) << tmux.screenText();
  std::string text;
  for (int i = 0; text.size() < 10'000; ++i) text += "listing line " + std::to_string(i) + "\r\n";
  text += "THE-END";  // the last bytes stay in the capture buffers
  peer.send(text);
  ASSERT_TRUE(tmux.waitFor("THE-END", 30)) << tmux.screenText();
  const int pid = ProgramPid(tmux.panePid());
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, GetParam()), 0);
  for (int i = 0; i < 200 && dir.read("alt.txt").empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(dir.read("CAPTURE.TXT"), text + "\x1A");
  EXPECT_EQ(dir.read("status.txt"), std::to_string(128 + GetParam()) + "\n");  // ended by the signal
  const std::string modes = dir.read("modes.txt");
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" icrnl"), std::string::npos) << modes;
  EXPECT_EQ(dir.read("alt.txt"), "0\n");  // out of full-screen mode
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalE2ETest, ::testing::Values(SIGHUP, SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGALRM),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// SIGPIPE does not end the program: a closed pipe or socket is an error it handles itself.
TEST_F(TerminalE2ETest, SigpipeDoesNotEndTheProgram) {
  StartZarnok();
  ToTerminal();
  ASSERT_EQ(::kill(tmux_->panePid(), SIGPIPE), 0);
  tmux_->type("still here");
  EXPECT_EQ(peer_.readUntil("still here"), "still here");
  EXPECT_FALSE(tmux_->paneDead());
}

TEST(HangUpE2ETest, HangUpRestartsAnExecPeer) {
  TempFolder dir;
  const std::string log = dir.file("starts.log");
  // The peer notes each start and echoes what it gets.
  const std::string peer = "exec:echo started >> " + log + "; exec cat";
  Tmux tmux(ZarnokCommand("--com1 " + Quote(peer)), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ..."));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ..."));
  const auto started = [&] {
    std::string s = dir.read("starts.log");
    return std::count(s.begin(), s.end(), '\n');
  };
  const auto wait_starts = [&](long n) {
    for (int i = 0; i < 200 && started() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return started();
  };
  tmux.type("echoed");
  EXPECT_TRUE(tmux.waitFor("echoed")) << tmux.screenText();
  // Start-up opens the port twice (around the format command); the first peer may be hung up
  // before it gets to note its start.
  const long before = wait_starts(1);
  ASSERT_GE(before, 1);
  tmux.keys("M-h");
  EXPECT_EQ(wait_starts(before + 1), before + 1) << tmux.screenText();
  tmux.type("again");
  EXPECT_TRUE(tmux.waitFor("again")) << tmux.screenText();
}

TEST(BreakE2ETest, CtrlEndHoldsTheBreakOnATtyForThreeTicks) {
  if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  TempFolder dir;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave = ::ptsname(master);
  const std::string trace = dir.file("trace.log");
  Tmux tmux("TERM=tmux-256color strace -f -tt -e trace=ioctl -o " + trace + " " + ZARNOK_BINARY + " --com1 " +
                slave,
            dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...", 20)) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ..."));
  tmux.keys("C-End");
  // strace lines look like "1234 12:34:56.789012 ioctl(5, TIOCSBRK) = 0".
  auto complete_lines = [](const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) {
      if (!ss.eof()) lines.push_back(line);  // the last piece may still be being written
    }
    return lines;
  };
  auto seconds_of = [](const std::string& line) {
    int pid = 0, h = 0, m = 0;
    double sec = 0;
    if (std::sscanf(line.c_str(), "%d %d:%d:%lf", &pid, &h, &m, &sec) != 4) return -1.0;
    return h * 3600 + m * 60 + sec;
  };
  double on = -1, off = -1;
  std::string log;
  for (int i = 0; i < 100 && off < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    log = dir.read("trace.log");
    on = off = -1;
    for (const std::string& line : complete_lines(log)) {
      if (on < 0 && line.find("TIOCSBRK") != std::string::npos) on = seconds_of(line);
      else if (on >= 0 && line.find("TIOCCBRK") != std::string::npos) off = seconds_of(line);
      if (off >= 0) break;
    }
  }
  ::close(master);
  ASSERT_GE(on, 0) << log;
  ASSERT_GE(off, 0) << log;
  const double held = off - on;
  EXPECT_NEAR(held, 3 / 18.2, 0.05) << log;
}

}  // namespace
}  // namespace zarnok::e2e
