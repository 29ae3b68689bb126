// For the protocol transfers end to end: a relay between the program's line and lrzsz's socket
// that can damage what it carries (bytes lost, bits flipped, bytes doubled, pieces held back a
// while) or stop carrying one way after so many bytes, and the file sets the tests send.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "xmodem_support.h"

namespace zarnok::e2e {

struct LineFaults {
  double drop = 0;    // a byte is lost
  double flip = 0;    // a bit of a byte is flipped
  double twice = 0;   // a byte arrives twice
  double hold = 0;    // a read is held back for a few milliseconds before it goes on
};

class FaultyRelay {
 public:
  FaultyRelay(int a, int b, LineFaults faults = {}, unsigned seed = 1) : a_(a), b_(b), faults_(faults), rng_(seed) {
    thread_ = std::thread([this] { run(); });
  }
  ~FaultyRelay() {
    stop_ = true;
    thread_.join();
  }
  FaultyRelay(const FaultyRelay&) = delete;
  FaultyRelay& operator=(const FaultyRelay&) = delete;

  // After `bytes` more from b to a (lrzsz to the program) nothing more goes that way.
  void cutAfter(long bytes) { cut_at_ = carried_b_ + bytes; }
  long faults() const { return faults_done_; }
  long carriedToA() const { return carried_b_; }

 private:
  std::string damage(std::string_view in) {
    std::string out;
    std::uniform_real_distribution<double> u(0, 1);
    for (const char c : in) {
      if (u(rng_) < faults_.drop) {
        ++faults_done_;
        continue;
      }
      char d = c;
      if (u(rng_) < faults_.flip) {
        d = static_cast<char>(d ^ (1 << (rng_() % 8)));
        ++faults_done_;
      }
      out.push_back(d);
      if (u(rng_) < faults_.twice) {
        out.push_back(d);
        ++faults_done_;
      }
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
        std::string piece(buf, static_cast<std::size_t>(n));
        if (way == 1) {
          if (cut_at_ >= 0 && carried_b_ >= cut_at_) continue;
          if (cut_at_ >= 0 && carried_b_ + n > cut_at_) piece.resize(static_cast<std::size_t>(cut_at_ - carried_b_));
          carried_b_ += static_cast<long>(piece.size());
        }
        if (faults_.hold > 0 && std::uniform_real_distribution<double>(0, 1)(rng_) < faults_.hold) {
          ++faults_done_;
          std::this_thread::sleep_for(std::chrono::milliseconds(1 + rng_() % 30));
        }
        writeAll(way == 0 ? b_ : a_, damage(piece));
      }
    }
  }

  int a_, b_;
  LineFaults faults_;
  std::mt19937 rng_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long> faults_done_{0};
  std::atomic<long> carried_b_{0};
  std::atomic<long> cut_at_{-1};
};

struct TestFile {
  std::string name;
  std::string data;
  std::int64_t modified;
};

// Files of the sizes that try the edges of blocks and subpackets, their names with spaces and
// dots.
inline std::vector<TestFile> EdgeFiles() {
  std::vector<TestFile> files;
  const std::pair<const char*, std::size_t> sizes[] = {{"empty", 0},       {"one.byte", 1},      {"name with spaces.txt", 1023},
                                                       {"x.1024", 1024},   {"a.b.c.1025", 1025}, {"eight k", 8192},
                                                       {"hundred.k.bin", 100 * 1024}};
  std::int64_t when = 1500000000;
  for (const auto& [name, size] : sizes) files.push_back({name, RandomBytes(size, static_cast<unsigned>(size) + 7), when += 86400});
  return files;
}

inline void SetModified(const std::string& path, std::int64_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline std::int64_t ModifiedOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
}

inline void WriteFiles(const TempFolder& folder, const std::vector<TestFile>& files) {
  for (const TestFile& f : files) {
    folder.write(f.name, f.data);
    SetModified(folder.file(f.name), f.modified);
  }
}

// The names for a shell command line, each quoted.
inline std::string QuotedNames(const std::vector<TestFile>& files) {
  std::string out;
  for (const TestFile& f : files) out += " " + Quote(f.name);
  return out;
}

}  // namespace zarnok::e2e
