#include "platform/host/host_console_terminal.h"

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <stdexcept>
#include <string>

#include "platform/host/host_console_terminfo.h"

namespace zarnok {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;
constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) to ANSI order.
constexpr int kPcToAnsi[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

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
wchar_t Fallback(char32_t u) {
  if (u == U'\u2500' || u == U'\u2550') return L'-';
  if (u == U'\u2502' || u == U'\u2551') return L'|';
  if (u >= 0x2500 && u <= 0x257F) return L'+';
  if ((u >= 0x2580 && u <= 0x259F) || u == U'\u25A0') return L'#';
  return L'?';
}

[[noreturn]] void TooSmall(int cols, int rows) {
  throw std::runtime_error("zarnok needs a terminal of at least 80x25; this one is " + std::to_string(cols) +
                           "x" + std::to_string(rows));
}

}  // namespace

struct HostConsoleTerminal::Impl {
  int out_fd = -1;
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  int rows = 0;
  int cols = 0;
  int colours = 0;  // 16, 8 (bright as bold) or 0 (no colour)
  std::array<std::array<short, 16>, 8> pair{};  // [background][foreground], ANSI numbers
  std::array<wchar_t, 256> glyph{};
  std::array<TextScreen::Cell, kRows * kCols> shadow{};
  bool full = true;
  std::uint64_t drawn_version = 0;
  int cursor_state = -1;  // as last set with curs_set

  ~Impl() {
    if (screen != nullptr) {
      endwin();
      delscreen(screen);
    }
    if (in != nullptr) std::fclose(in);
    if (out != nullptr) std::fclose(out);
  }

  void open(int in_fd) {
    in = fdopen(fcntl(in_fd, F_DUPFD_CLOEXEC, 3), "r");
    out = fdopen(fcntl(out_fd, F_DUPFD_CLOEXEC, 3), "w");
    if (in == nullptr || out == nullptr) throw std::runtime_error("zarnok cannot open the terminal");
    use_env(TRUE);
    use_tioctl(TRUE);
    screen = newterm(nullptr, out, in);
    if (screen == nullptr) {
      const char* term = std::getenv("TERM");
      throw std::runtime_error(std::string("zarnok does not know this terminal type (TERM=") +
                               (term != nullptr ? term : "") + ")");
    }
    raw();
    noecho();
    nonl();
    typeahead(-1);  // always finish a refresh, even while keys are waiting
    intrflush(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    rows = getmaxy(stdscr);
    cols = getmaxx(stdscr);
    if (rows < kRows || cols < kCols) TooSmall(cols, rows);
    setUpColours();
    setUpGlyphs();
  }

  void setUpColours() {
    if (!has_colors() || start_color() != OK) return;
    int fg_count;
    if (COLORS >= 16 && COLOR_PAIRS >= 128) {
      colours = 16;
      fg_count = 16;
    } else if (COLORS >= 8 && COLOR_PAIRS >= 64) {
      colours = 8;
      fg_count = 8;
    } else {
      return;
    }
    // Pair 0 cannot be changed: when every pair is needed, it serves as light grey on black.
    const bool use_pair_zero = COLOR_PAIRS < fg_count * 8 + 1;
    if (use_pair_zero) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    short next = 1;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < fg_count; ++fg) {
        if (use_pair_zero && fg == COLOR_WHITE && bg == COLOR_BLACK) {
          pair[bg][fg] = 0;
          continue;
        }
        init_pair(next, static_cast<short>(fg), static_cast<short>(bg));
        pair[bg][fg] = next++;
      }
    }
  }

  void setUpGlyphs() {
    for (int c = 0; c < 256; ++c) {
      const char32_t u = Cp437ToUnicode(static_cast<std::uint8_t>(c));
      const auto w = static_cast<wchar_t>(u);
      glyph[c] = (u >= 0x20 && u < 0x7F) || wcwidth(w) == 1 ? w : Fallback(u);
    }
  }

  void putCell(int r, int c, const TextScreen::Cell& cell) {
    const int fg = cell.attr & 0x0F;
    const int bg = (cell.attr >> 4) & 0x07;
    attr_t attrs = (cell.attr & 0x80) != 0 ? A_BLINK : A_NORMAL;
    short p = 0;
    if (colours == 16) {
      p = pair[kPcToAnsi[bg]][kPcToAnsi[fg & 7] + (fg & 8)];
    } else {
      if ((fg & 8) != 0) attrs |= A_BOLD;
      if (colours == 8) {
        p = pair[kPcToAnsi[bg]][kPcToAnsi[fg & 7]];
      } else if (bg != 0) {
        attrs |= A_REVERSE;
      }
    }
    const wchar_t text[2] = {glyph[cell.ch], L'\0'};
    cchar_t cc;
    setcchar(&cc, text, attrs, p, nullptr);
    // The bottom-right corner reports an error (the cursor cannot advance) but is drawn.
    mvwadd_wch(stdscr, r, c, &cc);
  }

  void placeCursor(const TextScreen& screen) {
    const bool shown = screen.cursorVisible() && screen.row() <= rows && screen.col() <= cols;
    if (shown) wmove(stdscr, screen.row() - 1, screen.col() - 1);
    if (static_cast<int>(shown) != cursor_state) {
      curs_set(shown ? 1 : 0);
      cursor_state = shown ? 1 : 0;
    }
  }
};

HostConsoleTerminal::HostConsoleTerminal(int in_fd, int out_fd) : impl_(std::make_unique<Impl>()) {
  ChooseLocale();
  impl_->out_fd = out_fd;
  impl_->open(in_fd);
}

HostConsoleTerminal::~HostConsoleTerminal() = default;

bool HostConsoleTerminal::stale(const TextScreen& screen) const {
  return impl_->full || screen.version() != impl_->drawn_version;
}

void HostConsoleTerminal::draw(TextScreen& screen) {
  if (!stale(screen)) return;
  Impl& t = *impl_;
  const std::uint32_t dirty = t.full ? kAllRows : screen.dirtyRows();
  screen.clearDirty();
  const int page = screen.visiblePage();
  const int last_row = std::min(kRows, t.rows);
  const int last_col = std::min(kCols, t.cols);
  for (int r = 1; r <= last_row; ++r) {
    if ((dirty & (1u << (r - 1))) == 0) continue;
    for (int c = 1; c <= last_col; ++c) {
      const TextScreen::Cell& cell = screen.cell(page, r, c);
      TextScreen::Cell& seen = t.shadow[(r - 1) * kCols + (c - 1)];
      if (!t.full && seen == cell) continue;
      seen = cell;
      t.putCell(r - 1, c - 1, cell);
    }
  }
  t.placeCursor(screen);
  wnoutrefresh(stdscr);
  doupdate();
  t.full = false;
  t.drawn_version = screen.version();
}

void HostConsoleTerminal::resize() {
  Impl& t = *impl_;
  winsize ws{};
  if (ioctl(t.out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  t.rows = getmaxy(stdscr);
  t.cols = getmaxx(stdscr);
  werase(stdscr);
  clearok(curscr, TRUE);
  t.full = true;
}

void HostConsoleTerminal::bell() { beep(); }

std::string HostConsoleTerminal::leaveSequence() const { return TerminfoLeaveSequence(); }

}  // namespace zarnok
