// A reference terminal for the ANSI display: tmux, with a pane of 80x24 that shows exactly the
// bytes it is given, and the recordings of what full-screen programs sent to a terminal of type
// "ansi" (tests/e2e/reference/*.rec, made by record_programs.py beside them).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "platform/text_screen.h"

namespace zarnok::e2e {

// One step of a recording: what a program sent after one key.
struct RecordedStep {
  std::string name;
  std::string bytes;
};

struct Recording {
  std::string terminal;  // the TERM it was recorded with ("ansi", "vt100")
  std::vector<RecordedStep> steps;
};

// The steps of a .rec file: "step NAME LENGTH", a line end, LENGTH bytes, a line end; lines
// starting with "#" before a step are comments, the first names the terminal type ("... a
// terminal of type ansi, ..."). No steps when the file is not one.
inline Recording ReadRecording(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string all = ss.str();
  Recording rec;
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t eol = all.find('\n', at);
    if (eol == std::string::npos) return {};
    const std::string line = all.substr(at, eol - at);
    at = eol + 1;
    if (line.empty() || line[0] == '#') {
      const std::string type = "terminal of type ";
      if (const std::size_t t = line.find(type); t != std::string::npos && rec.terminal.empty())
        rec.terminal = line.substr(t + type.size(), line.find(',', t) - t - type.size());
      continue;
    }
    std::istringstream header(line);
    std::string word, name;
    std::size_t length = 0;
    if (!(header >> word >> name >> length) || word != "step" || at + length + 1 > all.size()) return {};
    rec.steps.push_back({name, all.substr(at, length)});
    at += length + 1;
  }
  return rec;
}

// tmux as the terminal: a pane of 80x24 whose program copies what the test writes into one
// FIFO to the pane unchanged (the pane's line raw, no echo) and what tmux answers into another.
// After each feed the test asks for a status report and waits for tmux's answer, so that
// everything fed before it is on tmux's screen.
class TmuxReference {
 public:
  explicit TmuxReference(const TempFolder& dir) : in_path_(dir.file("to-tmux")), back_path_(dir.file("from-tmux")) {
    ::mkfifo(in_path_.c_str(), 0600);
    ::mkfifo(back_path_.c_str(), 0600);
    // Read and write ends of our own, so that neither open waits for the pane's program.
    in_ = ::open(in_path_.c_str(), O_RDWR | O_CLOEXEC);
    back_ = ::open(back_path_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    const std::string command = "stty raw -echo; cat " + Quote(in_path_) + " & exec cat > " + Quote(back_path_);
    tmux_ = std::make_unique<Tmux>("sh -c " + Quote(command), dir.path(), TextScreen::kCols, TextScreen::kScrollRows);
  }
  ~TmuxReference() {
    tmux_.reset();
    if (in_ >= 0) ::close(in_);
    if (back_ >= 0) ::close(back_);
  }
  bool ready() const { return in_ >= 0 && back_ >= 0; }

  // Feeds the bytes; false when tmux did not take them within the time.
  bool feed(const std::string& bytes) { return send(bytes) && awaitStatus(nullptr); }

  // Feeds the bytes as a terminal that wraps at once would take them (terminfo's "ansi": am
  // without xenl). tmux wraps late, when the next character comes: after text that filled a
  // row, its cursor waits in column 81, and a move or a line end from there starts on the full
  // row instead of the next one. So after every run of text its cursor is asked for, and where
  // it waits, the wrap is done then and there: CR LF (which also scrolls the region at its
  // bottom, and stays on row 24 below it, as wrapping at once does). Sequences are never cut.
  bool feedWrappingAtOnce(const std::string& bytes) {
    std::size_t from = 0;
    for (const std::size_t cut : TextRunEnds(bytes)) {
      if (!send(bytes.substr(from, cut - from) + "\x1b[6n")) return false;
      from = cut;
      std::pair<int, int> at;
      if (!awaitStatus(&at)) return false;
      if (at.second == TextScreen::kCols + 1 && !send("\r\n")) return false;
    }
    return feed(bytes.substr(from));
  }

  // Rows 1-24 as tmux shows them (UTF-8, trailing spaces left out).
  std::vector<std::string> rows() const {
    std::vector<std::string> rows = tmux_->screen();
    rows.resize(TextScreen::kScrollRows);
    for (std::string& r : rows) r.erase(r.find_last_not_of(' ') + 1);
    return rows;
  }
  // tmux's cursor, row and column from 1. Its column is 81 while a wrap waits for the next
  // character.
  std::pair<int, int> cursor() const {
    const std::string xy = tmux_->format("#{cursor_y} #{cursor_x}");
    std::istringstream in(xy);
    int row = 0, col = 0;
    in >> row >> col;
    return {row + 1, col + 1};
  }


 private:
  bool send(const std::string& bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Asks for a status report and waits for tmux's answer: everything sent before is on its
  // screen then. `cursor` gets the last cursor report before it.
  bool awaitStatus(std::pair<int, int>* cursor, double seconds = 10) {
    if (!send("\x1b[5n")) return false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::size_t found = answers_.find("\x1b[0n");
      if (found != std::string::npos) {
        if (cursor != nullptr) {
          const std::size_t report = answers_.rfind("\x1b[", found == 0 ? 0 : found - 1);
          int row = 0, col = 0;
          if (report == std::string::npos || std::sscanf(answers_.c_str() + report, "\x1b[%d;%dR", &row, &col) != 2)
            return false;
          *cursor = {row, col};
        }
        answers_.erase(0, found + 4);
        return true;
      }
      pollfd p{back_, POLLIN, 0};
      if (::poll(&p, 1, 20) > 0) {
        char buf[4096];
        const ssize_t n = ::read(back_, buf, sizeof buf);
        if (n > 0) answers_.append(buf, static_cast<std::size_t>(n));
      }
    }
    return false;
  }

  // ESC[n b at bytes[i]: it repeats the character before it, so nothing may come between.
  static bool RepeatAt(const std::string& bytes, std::size_t i) {
    if (bytes.compare(i, 2, "\x1b[") != 0) return false;
    std::size_t k = i + 2;
    while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9') ++k;
    return k < bytes.size() && bytes[k] == 'b';
  }

  // Where runs of text end outside any sequence: the places after the last character of a run
  // (a repeat of its last character counts as text) that is followed by a control code, ESC or
  // the end of the bytes.
  static std::vector<std::size_t> TextRunEnds(const std::string& bytes) {
    enum { Ground, Escape, Csi, String, StringEscape } state = Ground;
    std::vector<std::size_t> ends;
    bool in_text = false;
    bool repeat = false;  // in a repeat's CSI, which goes on the run
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const auto c = static_cast<unsigned char>(bytes[i]);
      switch (state) {
        case Ground:
          if (c >= 0x20 && c != 0x7F) {
            in_text = true;
            continue;
          }
          repeat = in_text && RepeatAt(bytes, i);
          if (in_text && !repeat) ends.push_back(i);
          in_text = false;
          if (c == 0x1B) state = Escape;
          break;
        case Escape:
          state = c == '[' ? Csi : (c == ']' || c == 'P' || c == '_' || c == '^') ? String
                  : (c >= 0x20 && c <= 0x2F) ? Escape : Ground;
          break;
        case Csi:
          if (c >= 0x40 && c <= 0x7E) {
            state = Ground;
            in_text = repeat;
            repeat = false;
          }
          break;
        case String:
          if (c == 0x07) state = Ground;
          if (c == 0x1B) state = StringEscape;
          break;
        case StringEscape: state = c == '\\' ? Ground : String; break;
      }
    }
    if (in_text) ends.push_back(bytes.size());
    return ends;
  }

  std::string in_path_, back_path_;
  int in_ = -1, back_ = -1;
  std::unique_ptr<Tmux> tmux_;
  std::string answers_;
};

}  // namespace zarnok::e2e
