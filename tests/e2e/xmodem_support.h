// For XMODEM end to end: lrzsz's sx and rx started on a socket, and a relay that carries the
// bytes between two lines, damaging some of them on the way when asked to.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "e2e_support.h"

extern char** environ;

namespace zarnok::e2e {

// A command run by /bin/sh in `cwd`, its standard input and output on `fd`, its errors dropped.
class Child {
 public:
  Child(const std::string& command, const std::string& cwd, int fd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string script = "cd " + Quote(cwd) + " && exec " + command;
    const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
    if (::posix_spawn(&pid_, "/bin/sh", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ <= 0 || status_ >= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Waits up to `seconds` for it to end: its exit status, or -1 while it runs.
  int wait(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (status_ < 0 && pid_ > 0) {
      int st = 0;
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
        break;
      }
      if (std::chrono::steady_clock::now() >= end) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// A connected pair of sockets: lrzsz on a socket neither flushes its input nor loses its last
// ACK when it ends, as it does on a terminal.
struct SocketPair {
  SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, fd); }
  ~SocketPair() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
  int fd[2] = {-1, -1};
};

// Carries bytes both ways between two descriptors until it is destroyed. With a fault rate,
// each byte is dropped or has one bit flipped with that chance, but never two within `gap`
// bytes on the same way, so no block can carry two faults that its checksum could miss.
class Relay {
 public:
  Relay(int a, int b, double rate = 0, unsigned seed = 1, std::size_t gap = 300)
      : a_(a), b_(b), rate_(rate), gap_(gap), rng_(seed) {
    thread_ = std::thread([this] { run(); });
  }
  ~Relay() {
    stop_ = true;
    thread_.join();
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  // The `n`-th byte `value` on its way from a to b (or b to a) is lost, once.
  void loseNth(bool from_a, char value, int n) {
    lose_value_[from_a ? 0 : 1] = value;
    lose_count_[from_a ? 0 : 1] = n;
  }
  long faults() const { return faults_; }
  long carried() const { return carried_[0] + carried_[1]; }
  // The bytes read from a (or from b).
  long carriedFrom(bool from_a) const { return carried_[from_a ? 0 : 1]; }

 private:
  struct Way {
    std::size_t since_fault = 1 << 20;
  };
  std::string damage(std::string_view in, int way) {
    std::string out;
    for (const char c : in) {
      if (lose_count_[way] > 0 && c == lose_value_[way] && --lose_count_[way] == 0) {
        ++faults_;
        continue;
      }
      Way& w = ways_[way];
      ++w.since_fault;
      if (rate_ > 0 && w.since_fault > gap_ && std::uniform_real_distribution<double>(0, 1)(rng_) < rate_) {
        w.since_fault = 0;
        ++faults_;
        if (rng_() % 2 == 0) continue;  // lost
        out.push_back(static_cast<char>(c ^ (1 << (rng_() % 8))));
        continue;
      }
      out.push_back(c);
    }
    return out;
  }
  static void writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
      }
    }
  }
  void run() {
    char buf[4096];
    while (!stop_) {
      pollfd p[2] = {{a_, POLLIN, 0}, {b_, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      for (int way = 0; way < 2; ++way) {
        if ((p[way].revents & POLLIN) == 0) continue;
        const ssize_t n = ::read(p[way].fd, buf, sizeof buf);
        if (n <= 0) continue;
        carried_[way] += n;
        writeAll(way == 0 ? b_ : a_, damage(std::string_view(buf, static_cast<std::size_t>(n)), way));
      }
    }
  }

  int a_, b_;
  double rate_;
  std::size_t gap_;
  std::mt19937 rng_;
  Way ways_[2];
  char lose_value_[2] = {0, 0};
  int lose_count_[2] = {0, 0};
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> faults_{0};
  std::atomic<long> carried_[2] = {0, 0};
};

// Random bytes, every value among them.
inline std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The file an XMODEM receive leaves: the original, then the fill of its last block.
inline std::string Filled(const std::string& data, char fill) {
  std::string f = data;
  f.resize((data.size() + 127) / 128 * 128, fill);
  return f;
}

}  // namespace zarnok::e2e
