// The console's drawing on a real pseudo-terminal: what reaches the terminal, in how many
// write() calls (as the kernel counts them for this process).
#include "platform/host/host_console_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

namespace zarnok {
namespace {

// How many write() calls this process has made so far. Reads without allocating: under
// AddressSanitizer an allocation can make write() calls of its own.
long WriteCalls() {
  char text[1024] = {};
  const int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  const ssize_t n = fd >= 0 ? ::read(fd, text, sizeof text - 1) : -1;
  if (fd >= 0) ::close(fd);
  const char* at = n > 0 ? std::strstr(text, "syscw:") : nullptr;
  if (at == nullptr) {
    ADD_FAILURE() << "no write count in /proc/self/io";
    return -1;
  }
  return std::strtol(at + 6, nullptr, 10);
}

class HostConsoleTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TERM", "xterm-256color", 1);
    winsize ws{};
    ws.ws_col = 80;
    ws.ws_row = 25;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &ws), 0);
    terminal_ = std::make_unique<HostConsoleTerminal>(slave_, slave_);
  }
  void TearDown() override {
    terminal_.reset();
    ::close(master_);
    ::close(slave_);
  }

  // Draws and counts the write() calls it took.
  long draw() {
    const long before = WriteCalls();
    terminal_->draw(screen_);
    return WriteCalls() - before;
  }
  // Everything drawn so far, read until `text` is in it (or a second without more output).
  const std::string& drawnUpTo(const std::string& text) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (drawn_.find(text) == std::string::npos && std::chrono::steady_clock::now() < give_up) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char buf[65536];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n > 0) drawn_.append(buf, static_cast<std::size_t>(n));
    }
    return drawn_;
  }

  TextScreen screen_;
  std::unique_ptr<HostConsoleTerminal> terminal_;
  int master_ = -1;
  int slave_ = -1;
  std::string drawn_;
};

TEST_F(HostConsoleTerminalTest, AFullColourScreenGoesOutInOneWrite) {
  EXPECT_EQ(draw(), 1);  // the first frame: the alternate screen and a blank page
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 0; c < 8; ++c) {
      screen_.setColors((r + c) % 32, (r * c) % 8);
      screen_.fillRect(r, 10 * c + 1, r, 10 * c + 10, {static_cast<std::uint8_t>(c == 7 ? 0xB2 : 'A' + c), screen_.attribute()});
    }
  }
  screen_.setColors(15, 1);
  screen_.locate(25, 73);
  screen_.write("the end");
  EXPECT_EQ(draw(), 1);
  const std::string& drawn = drawnUpTo("the end");
  EXPECT_NE(drawn.find("\u2593\u2593\u2593"), std::string::npos);
  EXPECT_NE(drawn.find("the end"), std::string::npos);
  EXPECT_EQ(draw(), 0);  // nothing changed since
}

TEST_F(HostConsoleTerminalTest, BellsRingOncePerFrame) {
  draw();
  for (int i = 0; i < 1000; ++i) terminal_->bell();
  screen_.write("after the bells");
  EXPECT_EQ(draw(), 1);
  const std::string& drawn = drawnUpTo("after the bells");
  EXPECT_EQ(std::count(drawn.begin(), drawn.end(), '\a'), 1);
  terminal_->bell();
  EXPECT_TRUE(terminal_->stale(screen_));
  EXPECT_EQ(draw(), 1);  // a bell alone is a frame too
  screen_.write("marker");
  draw();
  const std::string& later = drawnUpTo("marker");
  EXPECT_EQ(std::count(later.begin(), later.end(), '\a'), 2);
}

TEST_F(HostConsoleTerminalTest, WritingToAHiddenPageDrawsNothing) {
  screen_.write("shown page");
  screen_.locate(7, 9);
  draw();
  screen_.setMode(0, 0, 3, 0);
  screen_.locate(20, 1);
  screen_.write("hidden page\r\n\f");
  screen_.fillRect(1, 1, 25, 80, {'#', 0x1F});
  EXPECT_FALSE(terminal_->stale(screen_));
  EXPECT_EQ(draw(), 0);

  screen_.setMode(0, 0, 3, 3);  // shown now, with its own cursor
  screen_.setColors(15, 1);     // as the fill, so the row goes out as one run
  screen_.locate(5, 5);
  screen_.write("now");
  EXPECT_EQ(draw(), 1);
  // The whole page in one go, and the cursor left where page 3 has it (row 5, column 8).
  const std::string& drawn = drawnUpTo("\x1b[5;8H");
  EXPECT_NE(drawn.find("####now####"), std::string::npos);
  EXPECT_EQ(drawn.substr(drawn.size() - 6), "\x1b[5;8H");
}

}  // namespace
}  // namespace zarnok
