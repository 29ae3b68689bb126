// Running the real zarnok binary in a real terminal (tmux) against real peers.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace zarnok::e2e {

inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  ::pclose(f);
  return out;
}

// Runs a command; true when it exited 0.
inline bool ShellSucceeds(const std::string& command) {
  FILE* f = ::popen(command.c_str(), "r");
  if (f == nullptr) return false;
  char buf[512];
  while (std::fread(buf, 1, sizeof buf, f) > 0) {
  }
  return ::pclose(f) == 0;
}

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// A folder of its own for one test, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zarnok-e2e-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string read(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
};

// A detached tmux server of its own with one 80x25 window running a command.
class Tmux {
 public:
  Tmux(const std::string& command, const std::filesystem::path& cwd, int cols = 80, int rows = 25) {
    static int counter = 0;
    socket_ = "zarnok-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    const std::string conf = (cwd / ".tmux.conf").string();
    std::ofstream(conf) << "set -g default-terminal tmux-256color\nset -g remain-on-exit on\nset -g escape-time 0\n";
    Shell("cd " + Quote(cwd.string()) + " && env -u TMUX tmux -L " + socket_ + " -f " + Quote(conf) +
        " new-session -d -s t -x " + std::to_string(cols) + " -y " + std::to_string(rows) + " " + Quote(command));
  }
  ~Tmux() { Shell("tmux -L " + socket_ + " kill-server 2>/dev/null"); }

  std::vector<std::string> screen() const {
    std::vector<std::string> rows;
    std::stringstream ss(Shell("tmux -L " + socket_ + " capture-pane -p -t t"));
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }
  std::string screenText() const {
    std::string all;
    for (const auto& r : screen()) all += r + "\n";
    return all;
  }
  bool shows(const std::string& text) const { return screenText().find(text) != std::string::npos; }
  // Waits until the text shows, up to `seconds`.
  bool waitFor(const std::string& text, double seconds = 10) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (shows(text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }
  // Alt-C, then the wait until the screen has been cleared, so that what a test waits for next
  // can only be new text and never what the screen showed before. A remote may write again at
  // once (a shell's prompt), so the sign is the lowest row of text before: after the clear it is
  // blank or holds something else.
  bool clearScreen(double seconds = 10) const {
    const std::vector<std::string> before = screen();
    int lowest = 23;
    while (lowest >= 0 && before[lowest].find_first_not_of(' ') == std::string::npos) --lowest;
    keys("M-c");
    if (lowest < 0) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (screen()[lowest] != before[lowest]) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // tmux key names ("Enter", "F1", "M-e", "C-Home") or, with literal, text typed as it is. A
  // tmux client that could not reach a busy server has sent nothing: it is run again.
  void keys(const std::string& keys, bool literal = false) const {
    const std::string command = "tmux -L " + socket_ + " send-keys -t t " + (literal ? "-l " : "") + keys + " 2>/dev/null";
    for (int attempt = 0; attempt < 5 && !ShellSucceeds(command); ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  void type(const std::string& text) const { keys(Quote(text), true); }
  // The rows with their colours and attributes as escape sequences (capture-pane -e).
  std::vector<std::string> screenWithColours() const { return capture("-e"); }
  // The same with every row's trailing spaces kept (capture-pane -e -N): 80 cells each. The
  // colours in force go on from one row to the next.
  std::vector<std::string> cellsWithColours() const { return capture("-e -N"); }
  // Resizes the window (the program gets SIGWINCH).
  void resize(int cols, int rows) const {
    Shell("tmux -L " + socket_ + " resize-window -t t -x " + std::to_string(cols) + " -y " + std::to_string(rows));
  }
  // A tmux format of the window's pane ("#{cursor_x}"), expanded.
  std::string format(const std::string& format) const {
    std::string out = Shell("tmux -L " + socket_ + " display -p -t t " + Quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // The pid of the program in the window.
  int panePid() const { return std::atoi(Shell("tmux -L " + socket_ + " display -p -t t '#{pane_pid}'").c_str()); }
  bool paneDead() const { return Shell("tmux -L " + socket_ + " display -p -t t '#{pane_dead}'").rfind("1", 0) == 0; }

 private:
  std::vector<std::string> capture(const std::string& flags) const {
    std::vector<std::string> rows;
    std::stringstream ss(Shell("tmux -L " + socket_ + " capture-pane -p " + flags + " -t t"));
    for (std::string line; std::getline(ss, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }

  std::string socket_;
};

// The far end of a pseudo-terminal line, opened through its path.
class PtyPeer {
 public:
  bool open(const std::string& path, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd_ >= 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd_ < 0) return false;
    termios t{};
    if (::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
    return true;
  }
  ~PtyPeer() {
    if (fd_ >= 0) ::close(fd_);
  }
  void send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<size_t>(n);
      else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Reads until `want` has arrived (or the time is up); returns everything read.
  std::string readUntil(const std::string& want, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (got_.find(want) == std::string::npos && std::chrono::steady_clock::now() < end) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) got_.append(buf, static_cast<size_t>(n));
      }
    }
    return got_;
  }
  void clear() { got_.clear(); }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  std::string got_;
};

inline std::string ZarnokCommand(const std::string& args) {
  return std::string("TERM=tmux-256color ") + ZARNOK_BINARY + " " + args;
}

}  // namespace zarnok::e2e
