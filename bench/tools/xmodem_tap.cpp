// A serial line for the XMODEM benchmark: two pseudo-terminals joined by this program, which
// carries every byte between them and notes when each ACK (6) passes, so the time per block of
// any two XMODEM programs on the line can be read from the line itself.
//
// It prints "A=<tty> B=<tty>" and then takes commands on standard input, one a line:
//   floor N   a stop-and-wait ping-pong on the same line: N rounds of 132 bytes from A to B
//             and one byte (an ACK) back, the floor for a block; "floor done" when it is over
//   report    prints, for each way, the ACKs seen and the gaps between them as JSON, and forgets
//             them: {"to_a": {...}, "to_b": {...}}, each with count, median_us, mean_us, p90_us,
//             stalls (gaps over a second), first_to_last_s. The gap before the last ACK (the end
//             marker's) is left out of the figures.
// Only the way that carries the answers counts: the data blocks hold bytes 6 as well.
//   quit
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Pty {
  int master = -1;
  int slave = -1;  // held open, so the line stays while the programs on it come and go
  std::string path;
};

Pty OpenPty() {
  Pty p;
  p.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (p.master < 0 || ::grantpt(p.master) != 0 || ::unlockpt(p.master) != 0) std::exit(2);
  p.path = ::ptsname(p.master);
  p.slave = ::open(p.path.c_str(), O_RDWR | O_NOCTTY);
  termios t{};
  ::tcgetattr(p.slave, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(p.slave, TCSANOW, &t);
  ::fcntl(p.master, F_SETFL, O_NONBLOCK);
  return p;
}

void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w > 0) {
      data += w;
      n -= static_cast<std::size_t>(w);
    } else {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
}

void ReadExactly(int fd, std::size_t n) {
  char buf[256];
  while (n > 0) {
    const ssize_t r = ::read(fd, buf, std::min(n, sizeof buf));
    if (r > 0) n -= static_cast<std::size_t>(r);
  }
}

// The ACKs that went one way.
struct Way {
  std::vector<Clock::time_point> acks;
  std::string json() const {
    // The last gap is the end marker's, which a receiver acknowledges only after a silence.
    std::vector<double> gaps;
    for (std::size_t i = 1; i + 1 < acks.size(); ++i) {
      gaps.push_back(std::chrono::duration<double, std::micro>(acks[i] - acks[i - 1]).count());
    }
    std::sort(gaps.begin(), gaps.end());
    double sum = 0;
    int stalls = 0;
    for (double g : gaps) {
      sum += g;
      if (g > 1e6) ++stalls;
    }
    const auto at = [&](double f) { return gaps.empty() ? 0 : gaps[static_cast<std::size_t>(f * (gaps.size() - 1))]; };
    const double span = acks.size() < 2 ? 0 : std::chrono::duration<double>(acks.back() - acks.front()).count();
    char out[256];
    std::snprintf(out, sizeof out,
                  "{\"count\": %zu, \"median_us\": %.2f, \"mean_us\": %.2f, \"p90_us\": %.2f, \"stalls\": %d, "
                  "\"first_to_last_s\": %.3f}",
                  acks.size(), at(0.5), gaps.empty() ? 0 : sum / static_cast<double>(gaps.size()), at(0.9), stalls,
                  span);
    return out;
  }
};

// Carries what arrived on `from` to `to`, noting the ACKs.
void Carry(int from, int to, Way& way) {
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(from, buf, sizeof buf);
    if (n <= 0) return;
    const auto now = Clock::now();
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '\x06') way.acks.push_back(now);
    }
    WriteAll(to, buf, static_cast<std::size_t>(n));
  }
}

// The floor: a block one way, its answer back, `rounds` times, on the slaves of the line.
void PingPong(int a, int b, int rounds) {
  std::thread pong([b, rounds] {
    for (int i = 0; i < rounds; ++i) {
      ReadExactly(b, 132);
      WriteAll(b, "\x06", 1);
    }
  });
  std::string block(132, '\x01');
  for (int i = 0; i < rounds; ++i) {
    WriteAll(a, block.data(), block.size());
    ReadExactly(a, 1);
  }
  pong.join();
  std::printf("floor done\n");
  std::fflush(stdout);
}

}  // namespace

int main() {
  Pty a = OpenPty();
  Pty b = OpenPty();
  std::printf("A=%s B=%s\n", a.path.c_str(), b.path.c_str());
  std::fflush(stdout);
  Way to_a, to_b;
  std::thread floor;
  std::string command;
  for (;;) {
    pollfd p[3] = {{a.master, POLLIN, 0}, {b.master, POLLIN, 0}, {0, POLLIN, 0}};
    if (::poll(p, 3, -1) < 0) continue;
    if (p[0].revents & POLLIN) Carry(a.master, b.master, to_b);
    if (p[1].revents & POLLIN) Carry(b.master, a.master, to_a);
    if (p[2].revents & (POLLIN | POLLHUP)) {
      char c;
      if (::read(0, &c, 1) <= 0) break;
      if (c != '\n') {
        command += c;
        continue;
      }
      if (command.rfind("floor ", 0) == 0) {
        if (floor.joinable()) floor.join();
        const int rounds = std::atoi(command.c_str() + 6);
        floor = std::thread([&a, &b, rounds] { PingPong(a.slave, b.slave, rounds); });
      } else if (command == "report") {
        if (floor.joinable()) floor.join();
        std::printf("{\"to_a\": %s, \"to_b\": %s}\n", to_a.json().c_str(), to_b.json().c_str());
        std::fflush(stdout);
        to_a.acks.clear();
        to_b.acks.clear();
      } else if (command == "quit") {
        break;
      }
      command.clear();
    }
  }
  if (floor.joinable()) floor.join();
  return 0;
}
