#include "platform/host/host_console_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/host/frame_renderer.h"
#include "platform/host/host_console_terminfo.h"

namespace zarnok {

namespace {

bool LocaleIsUtf8() {
  const char* cs = nl_langinfo(CODESET);
  return cs != nullptr && (strcasecmp(cs, "UTF-8") == 0 || strcasecmp(cs, "UTF8") == 0);
}

// The glyphs need a UTF-8 locale. Take the user's; when none is set up at all, try C.UTF-8.
void ChooseLocale() {
  if (LocaleIsUtf8()) return;
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  const char* user = std::setlocale(LC_CTYPE, "");
  if (user != nullptr && (LocaleIsUtf8() || (std::strcmp(user, "C") != 0 && std::strcmp(user, "POSIX") != 0)))
    return;
  if (std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr && LocaleIsUtf8()) return;
  std::setlocale(LC_CTYPE, previous.c_str());
}

// A one-column stand-in for a glyph the terminal's character set cannot show.
char Fallback(char32_t u) {
  if (u == U'\u2500' || u == U'\u2550') return '-';
  if (u == U'\u2502' || u == U'\u2551') return '|';
  if (u >= 0x2500 && u <= 0x257F) return '+';
  if ((u >= 0x2580 && u <= 0x259F) || u == U'\u25A0') return '#';
  return '?';
}

// Each code's glyph in the locale's encoding, or its stand-in where the locale has none that
// takes exactly one column.
FrameRenderer::Glyphs MakeGlyphs() {
  FrameRenderer::Glyphs glyphs;
  for (int c = 0; c < 256; ++c) {
    const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(c));
    std::string& g = glyphs[static_cast<std::size_t>(c)];
    if (u >= 0x20 && u < 0x7F) {
      g.assign(1, static_cast<char>(u));
      continue;
    }
    const auto w = static_cast<wchar_t>(u);
    char bytes[MB_LEN_MAX];
    std::mbstate_t state{};
    const std::size_t n = wcwidth(w) == 1 ? std::wcrtomb(bytes, w, &state) : static_cast<std::size_t>(-1);
    if (n != static_cast<std::size_t>(-1)) {
      g.assign(bytes, n);
    } else {
      g.assign(1, Fallback(u));
    }
  }
  return glyphs;
}

// The window size the terminal reports; failing that, LINES and COLUMNS; failing that 80x25.
void WindowSize(int fd, int* rows, int* cols) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    *rows = ws.ws_row;
    *cols = ws.ws_col;
    return;
  }
  const char* lines = std::getenv("LINES");
  const char* columns = std::getenv("COLUMNS");
  *rows = lines != nullptr && std::atoi(lines) > 0 ? std::atoi(lines) : TextScreen::kRows;
  *cols = columns != nullptr && std::atoi(columns) > 0 ? std::atoi(columns) : TextScreen::kCols;
}

[[noreturn]] void TooSmall(int cols, int rows) {
  throw std::runtime_error("zarnok needs a terminal of at least 80x25; this one is " + std::to_string(cols) +
                           "x" + std::to_string(rows));
}

// Sends a frame whole: one write() unless a signal or a full terminal cuts it short. A terminal
// that has gone away takes nothing more (its input side reports the hang-up).
void WriteFrame(int fd, std::string_view frame) {
  while (!frame.empty()) {
    const ssize_t n = ::write(fd, frame.data(), frame.size());
    if (n > 0) {
      frame.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      return;
    }
  }
}

}  // namespace

struct HostConsoleTerminal::Impl {
  Impl(int fd, TerminalCaps caps, int rows, int cols)
      : out_fd(fd), renderer(std::move(caps), MakeGlyphs(), rows, cols) {}
  int out_fd;
  FrameRenderer renderer;
  bool drawn = false;
};

HostConsoleTerminal::HostConsoleTerminal(int /*in_fd*/, int out_fd) {
  ChooseLocale();
  TerminalCaps caps = LoadTerminalCaps();
  int rows = 0, cols = 0;
  WindowSize(out_fd, &rows, &cols);
  if (rows < TextScreen::kRows || cols < TextScreen::kCols) TooSmall(cols, rows);
  impl_ = std::make_unique<Impl>(out_fd, std::move(caps), rows, cols);
}

HostConsoleTerminal::~HostConsoleTerminal() {
  if (impl_->drawn) WriteFrame(impl_->out_fd, impl_->renderer.leaveSequence());
}

bool HostConsoleTerminal::stale(const TextScreen& screen) const { return impl_->renderer.stale(screen); }

void HostConsoleTerminal::draw(TextScreen& screen) {
  if (!stale(screen)) return;
  WriteFrame(impl_->out_fd, impl_->renderer.render(screen));
  impl_->drawn = true;
}

void HostConsoleTerminal::resize() {
  int rows = 0, cols = 0;
  WindowSize(impl_->out_fd, &rows, &cols);
  impl_->renderer.resize(rows, cols);
}

void HostConsoleTerminal::bell() { impl_->renderer.ringBell(); }

std::string HostConsoleTerminal::leaveSequence() const { return impl_->renderer.leaveSequence(); }

}  // namespace zarnok
