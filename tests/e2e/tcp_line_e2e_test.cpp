// The real program on a tcp: line against a listening socket of the test's own.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

// A listening socket on an ephemeral port of 127.0.0.1.
class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd_, 4) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      port_ = ntohs(addr.sin_port);
    }
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }
  // The next connection, accepted within `seconds`; -1 if none came.
  int accept(double seconds) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(seconds * 1000)) != 1) return -1;
    return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Reads from a connection until `want` has come, it ends, or the time is up.
std::string ReadUntil(int fd, const std::string& want, double seconds = 10) {
  std::string got;
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (got.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) <= 0) continue;
    char buf[256];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

bool Ended(int fd, double seconds = 10) {
  pollfd p{fd, POLLIN, 0};
  char c;
  return ::poll(&p, 1, static_cast<int>(seconds * 1000)) == 1 && ::read(fd, &c, 1) == 0;
}

TEST(TcpLineE2ETest, StartUpConnectsOnceAndAHangUpConnectsAgain) {
  Listener listener;
  ASSERT_NE(listener.port(), 0);
  TempFolder dir;
  Tmux tmux(ZarnokCommand("--com1 tcp:127.0.0.1:" + std::to_string(listener.port())), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  tmux.keys("Enter");
  const int first = listener.accept(10);
  ASSERT_GE(first, 0);
  // The service sees the format command on the connection that stays.
  EXPECT_EQ(ReadUntil(first, "\x0E" "F 4\r"), "\x0E" "F 4\r");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  ASSERT_EQ(::write(first, "hello from the service", 22), 22);
  ASSERT_TRUE(tmux.waitFor("hello from the service")) << tmux.screenText();
  EXPECT_EQ(listener.accept(0), -1);  // start-up made no second connection
  tmux.type("x");
  EXPECT_EQ(ReadUntil(first, "x"), "x");

  tmux.keys("M-h");
  EXPECT_TRUE(Ended(first));
  const int second = listener.accept(10);
  ASSERT_GE(second, 0);
  EXPECT_EQ(ReadUntil(second, "\r"), "\r");  // the modem init (empty) and its carriage return
  tmux.type("y");
  EXPECT_EQ(ReadUntil(second, "y"), "y");
  ::close(first);
  ::close(second);
}

}  // namespace
}  // namespace zarnok::e2e
