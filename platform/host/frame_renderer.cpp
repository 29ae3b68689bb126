#include "platform/host/frame_renderer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zarnok {

namespace {

constexpr int kRows = TextScreen::kRows;
constexpr int kCols = TextScreen::kCols;
constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

// Unchanged cells up to this many between two changed ones on a row are sent again: that is
// shorter than addressing the cursor past them.
constexpr int kMaxBridge = 4;

// Room for a whole screen of cells that each change colour, so that drawing allocates nothing.
constexpr std::size_t kFrameBytes = 64 * 1024;

}  // namespace

FrameRenderer::FrameRenderer(TerminalCaps caps, Glyphs glyphs, int rows, int cols)
    : caps_(std::move(caps)), glyphs_(std::move(glyphs)), rows_(rows), cols_(cols) {
  out_.reserve(kFrameBytes);
  for (int a = 0; a < 256; ++a) styles_[a] = styleFor(static_cast<std::uint8_t>(a), false);
}

// Bit 7 blinks, or (bright backgrounds) makes the background bright where the terminal has 16
// colours; on one with fewer it is the plain background.
FrameRenderer::Style FrameRenderer::styleFor(std::uint8_t attr, bool bright_backgrounds) const {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool bit7 = (attr & 0x80) != 0;
  Style s;
  s.blink = bit7 && !bright_backgrounds && !caps_.blink.empty();
  if (caps_.colours == 16) {
    s.fg = static_cast<std::int8_t>(AnsiColourOfPc(fg) + (fg & 8));
    s.bg = static_cast<std::int8_t>(AnsiColourOfPc(bg) + (bit7 && bright_backgrounds ? 8 : 0));
  } else if (caps_.colours == 8) {
    s.fg = static_cast<std::int8_t>(AnsiColourOfPc(fg));
    s.bg = static_cast<std::int8_t>(AnsiColourOfPc(bg));
    s.bold = (fg & 8) != 0 && !caps_.bold.empty();
  } else {
    s.bold = (fg & 8) != 0 && !caps_.bold.empty();
    s.reverse = bg != 0 && !caps_.reverse.empty();
  }
  return s;
}

bool FrameRenderer::stale(const TextScreen& screen) const {
  return full_ || bell_pending_ || screen.version() != drawn_version_;
}

void FrameRenderer::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  full_ = true;
}

std::string FrameRenderer::leaveSequence() const {
  std::string out = caps_.reset + caps_.show_cursor;
  if (!caps_.leave_screen.empty()) {
    out += caps_.leave_screen;
  } else if (!caps_.cursor_to.empty()) {
    // No alternate screen: leave the shell its prompt below what was drawn.
    out += caps_.moveTo(std::clamp(rows_, 1, kRows), 1) + "\r\n";
  }
  return out;
}

std::string_view FrameRenderer::render(TextScreen& screen) {
  out_.clear();
  if (!started_) {
    out_ += caps_.enter_screen;
    started_ = true;
    full_ = true;
  }
  if (screen.brightBackgrounds() != bright_backgrounds_) {
    bright_backgrounds_ = screen.brightBackgrounds();
    for (int a = 0; a < 256; ++a) styles_[a] = styleFor(static_cast<std::uint8_t>(a), bright_backgrounds_);
    full_ = true;  // every cell with bit 7 looks different now
  }
  if (rows_ < kRows || cols_ < kCols) {
    drawTooSmall();
    screen.clearDirty();
    drawn_version_ = screen.version();
    return out_;
  }
  const bool full = full_;
  if (full) {
    // From a blank terminal in its own colours; every cell is drawn with ours.
    out_ += caps_.reset;
    pen_ = Style{};
    pen_known_ = true;
    out_ += caps_.clear_screen;
    cursor_row_ = cursor_col_ = 0;
  }
  const std::uint32_t dirty = full ? kAllRows : screen.dirtyRows();
  screen.clearDirty();
  const int page = screen.visiblePage();
  const int last_row = std::min(kRows, rows_);
  for (int r = 1; r <= last_row; ++r) {
    if ((dirty & (1u << (r - 1))) == 0) continue;
    drawRow(screen.rowCells(page, r), &shadow_[static_cast<std::size_t>((r - 1) * kCols)], r, full);
  }
  placeCursor(screen);
  if (bell_pending_) {
    out_ += caps_.bell;
    bell_pending_ = false;
  }
  full_ = false;
  drawn_version_ = screen.version();
  return out_;
}

// A cropped screen would hide what matters without a word: a terminal smaller than the screen
// says what it needs, centred, once per size; the screen comes back whole once it is large
// enough (the resize draws everything again).
void FrameRenderer::drawTooSmall() {
  if (full_) {
    out_ += caps_.reset;
    pen_ = Style{};
    pen_known_ = true;
    out_ += caps_.clear_screen;
    const std::string lines[] = {
        "zarnok needs a terminal of 80x25;",
        "this one is " + std::to_string(cols_) + "x" + std::to_string(rows_) + ".",
        "Make the window larger.",
    };
    const int count = static_cast<int>(std::size(lines));
    const int first = std::max(1, (rows_ - count) / 2 + 1);
    for (int i = 0; i < count && first + i <= rows_; ++i) {
      // Cut to the width, and never into the bottom-right cell, which could scroll.
      const int room = cols_ - (first + i == rows_ ? 1 : 0);
      const std::string text = lines[i].substr(0, static_cast<std::size_t>(std::max(0, room)));
      if (text.empty()) continue;
      const int col = std::max(1, (cols_ - static_cast<int>(text.size())) / 2 + 1);
      out_ += caps_.moveTo(first + i, col);
      out_ += text;
    }
    cursor_row_ = cursor_col_ = 0;
    cursor_shown_ = -1;  // a new terminal state
    full_ = false;
  }
  if (cursor_shown_ != 0) {
    out_ += caps_.hide_cursor;
    cursor_shown_ = 0;
  }
  if (bell_pending_) {
    out_ += caps_.bell;
    bell_pending_ = false;
  }
}

void FrameRenderer::drawRow(const TextScreen::Cell* cells, TextScreen::Cell* seen, int row, bool force) {
  if (!force && std::memcmp(cells, seen, sizeof(TextScreen::Cell) * kCols) == 0) return;
  const int last_col = std::min(kCols, cols_);
  for (int c = 1; c <= last_col; ++c) {
    const TextScreen::Cell& cell = cells[c - 1];
    if (!force && seen[c - 1] == cell) continue;
    if (cursor_row_ == row && cursor_col_ < c && c - cursor_col_ <= kMaxBridge) {
      for (int g = cursor_col_; g < c; ++g) putCell(cells[g - 1], row, g);
    }
    seen[c - 1] = cell;
    putCell(cell, row, c);
  }
}

void FrameRenderer::moveTo(int row, int col) {
  if (row == cursor_row_ && col == cursor_col_) return;
  out_ += caps_.moveTo(row, col);
  cursor_row_ = row;
  cursor_col_ = col;
}

void FrameRenderer::putCell(const TextScreen::Cell& cell, int row, int col) {
  const bool last_cell = row == rows_ && col == cols_;
  // On a terminal that wraps at once, the bottom-right cell would scroll everything up.
  const bool wraps_at_once = last_cell && caps_.auto_margins && !caps_.newline_glitch;
  if (wraps_at_once && caps_.margins_off.empty()) return;  // cannot be drawn; left blank
  moveTo(row, col);
  setPen(styles_[cell.attr]);
  if (wraps_at_once) out_ += caps_.margins_off;
  out_ += glyphs_[cell.ch];
  if (wraps_at_once) out_ += caps_.margins_on;
  if (col == cols_) {
    cursor_row_ = cursor_col_ = 0;  // at the margin: where it is depends on the terminal
  } else {
    ++cursor_col_;
  }
}

void FrameRenderer::setPen(const Style& want) {
  if (pen_known_ && want == pen_) return;
  const bool turn_off = !pen_known_ || (pen_.bold && !want.bold) || (pen_.blink && !want.blink) ||
                        (pen_.reverse && !want.reverse);
  if (turn_off) {
    out_ += caps_.reset;
    pen_ = Style{};
  }
  if (want.bold && !pen_.bold) out_ += caps_.bold;
  if (want.blink && !pen_.blink) out_ += caps_.blink;
  if (want.reverse && !pen_.reverse) out_ += caps_.reverse;
  if (want.fg >= 0 && want.fg != pen_.fg) out_ += caps_.foreground[static_cast<std::size_t>(want.fg)];
  if (want.bg >= 0 && want.bg != pen_.bg) out_ += caps_.background[static_cast<std::size_t>(want.bg)];
  pen_ = want;
  pen_known_ = true;
}

void FrameRenderer::placeCursor(const TextScreen& screen) {
  const int row = screen.visibleRow(), col = screen.visibleCol();
  const bool shown = screen.cursorVisible() && row <= rows_ && col <= cols_;
  if (shown) moveTo(row, col);
  if (static_cast<int>(shown) != cursor_shown_) {
    out_ += shown ? caps_.show_cursor : caps_.hide_cursor;
    cursor_shown_ = shown ? 1 : 0;
  }
}

}  // namespace zarnok
