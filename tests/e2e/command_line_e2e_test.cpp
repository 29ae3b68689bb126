// The binary's own checks before it takes over the terminal.
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

int ExitCode(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CommandLineE2ETest, BadOptionIsAClearMessageAndExit2) {
  const std::string out = Shell(std::string(ZARNOK_BINARY) + " --frobnicate 2>&1");
  EXPECT_NE(out.find("unknown option --frobnicate"), std::string::npos) << out;
  EXPECT_EQ(ExitCode(std::string(ZARNOK_BINARY) + " --frobnicate 2>/dev/null"), 2);
  EXPECT_EQ(ExitCode(std::string(ZARNOK_BINARY) + " --com1 tcp:nohost 2>/dev/null"), 2);
  // A printer file whose folder is not there is refused before the terminal is taken over.
  const std::string lpt = Shell(std::string(ZARNOK_BINARY) + " --lpt1 /no/such/folder/printout.txt 2>&1 </dev/null");
  EXPECT_EQ(lpt, "zarnok: --lpt1 /no/such/folder/printout.txt: the folder /no/such/folder does not exist\n");
  EXPECT_EQ(ExitCode(std::string(ZARNOK_BINARY) + " --lpt1 /no/such/folder/printout.txt 2>/dev/null"), 2);
}

TEST(CommandLineE2ETest, HelpAndVersion) {
  EXPECT_NE(Shell(std::string(ZARNOK_BINARY) + " --help").find("--com1 SPEC"), std::string::npos);
  EXPECT_EQ(Shell(std::string(ZARNOK_BINARY) + " --version").rfind("zarnok ", 0), 0u);
}

// `make run` starts the program in a folder git ignores, so its data files stay out of the checkout.
TEST(CommandLineE2ETest, MakeRunKeepsTheDataFilesOutOfTheCheckout) {
  const std::string src = Quote(ZARNOK_SOURCE_DIR);
  if (ExitCode("git -C " + src + " rev-parse >/dev/null 2>&1") != 0) GTEST_SKIP() << "not a git checkout";
  std::string start;  // the recipe line that starts the program
  std::stringstream recipe(Shell("make -s -n -C " + src + " run 2>/dev/null"));
  for (std::string line; std::getline(recipe, line);) {
    if (line.find("/zarnok") != std::string::npos) start = line;
  }
  ASSERT_EQ(start.rfind("cd ", 0), 0u) << start;
  const std::string folder = start.substr(3, start.find(" &&") - 3);
  for (const char* file : {"qorvid.def", "qorvid.dir", "qorvid.key"}) {
    EXPECT_EQ(ExitCode("git -C " + src + " check-ignore -q " + Quote(folder + "/" + file)), 0) << folder << "/" << file;
  }
}

TEST(CommandLineE2ETest, NeedsATerminal) {
  const std::string out = Shell(std::string(ZARNOK_BINARY) + " </dev/null 2>&1 | cat");
  EXPECT_NE(out.find("needs a terminal"), std::string::npos) << out;
  EXPECT_EQ(ExitCode(std::string(ZARNOK_BINARY) + " </dev/null >/dev/null 2>&1"), 1);
}

TEST(CommandLineE2ETest, TooSmallATerminalIsRefusedWithItsSize) {
  TempFolder dir;
  int master = -1, slave = -1;
  winsize ws{};
  ws.ws_row = 20;
  ws.ws_col = 60;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  const std::string err = dir.file("err.txt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    const int fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::setenv("TERM", "xterm", 1);
    ::execl(ZARNOK_BINARY, ZARNOK_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(slave);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ::close(master);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(dir.read("err.txt"), "zarnok needs a terminal of at least 80x25; this one is 60x20\n");
}

}  // namespace
}  // namespace zarnok::e2e
