// Turns the visible page of a TextScreen into the bytes that bring a terminal up to date: one
// frame at a time, in one buffer, so that the caller can send it with one write().
//
// It remembers what the terminal shows (the cells, the colours in force, where its cursor is)
// and sends only the cells that changed, a bell at most once per frame, and the cursor. The
// first frame enters the alternate screen; after resize() the next frame clears the terminal
// and draws everything again. A terminal larger than the screen shows it at its top left; one
// smaller shows only a centred note of the size it needs and the size it has.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/terminal_caps.h"
#include "platform/text_screen.h"

namespace zarnok {

class FrameRenderer {
 public:
  // The bytes that show each code-page-437 code: one character cell wide each.
  using Glyphs = std::array<std::string, 256>;

  FrameRenderer(TerminalCaps caps, Glyphs glyphs, int rows, int cols);

  // True when render() has something to send.
  bool stale(const TextScreen& screen) const;
  // The frame that brings the terminal up to date ("" when nothing changed). Takes the
  // screen's dirty rows. The view stays valid until the next call.
  std::string_view render(TextScreen& screen);
  // The terminal is now rows x cols and shows nothing we know of.
  void resize(int rows, int cols);
  // The next frame rings the bell (once, however often this is called before it).
  void ringBell() { bell_pending_ = true; }
  // What leaves the alternate screen with attributes off and the cursor shown.
  std::string leaveSequence() const;

  const TerminalCaps& caps() const { return caps_; }

 private:
  struct Style {
    std::int8_t fg = -1;  // -1: the terminal's own
    std::int8_t bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const Style&) const = default;
  };

  Style styleFor(std::uint8_t attr, bool bright_backgrounds) const;
  void drawRow(const TextScreen::Cell* cells, TextScreen::Cell* seen, int row, bool force);
  void moveTo(int row, int col);
  void putCell(const TextScreen::Cell& cell, int row, int col);
  void setPen(const Style& want);
  void placeCursor(const TextScreen& screen);
  void drawTooSmall();

  TerminalCaps caps_;
  Glyphs glyphs_;
  std::array<Style, 256> styles_{};
  bool bright_backgrounds_ = false;  // what styles_ was made for
  int rows_;
  int cols_;
  std::array<TextScreen::Cell, TextScreen::kRows * TextScreen::kCols> shadow_{};
  std::string out_;
  bool started_ = false;
  bool full_ = true;
  bool bell_pending_ = false;
  std::uint64_t drawn_version_ = 0;
  // What the terminal is known to be in.
  Style pen_{};
  bool pen_known_ = false;
  int cursor_row_ = 0;  // 0: not known
  int cursor_col_ = 0;
  int cursor_shown_ = -1;  // -1 not known, 0 hidden, 1 shown
};

}  // namespace zarnok
