// What a terminal can do and the bytes that make it do it, as the frame renderer needs them:
// taken from terminfo on the host (host_console_terminfo.h), written out by hand in tests.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace zarnok {

struct TerminalCaps {
  std::string enter_screen;  // into the alternate screen (smcup)
  std::string leave_screen;  // back to the normal screen (rmcup)
  std::string clear_screen;  // blank everything, cursor home (clear)
  std::string hide_cursor;   // civis
  std::string show_cursor;   // cnorm
  std::string reset;         // all attributes and colours off (sgr0)
  std::string bold;
  std::string blink;
  std::string reverse;
  std::string bell;
  std::string margins_off;  // rmam: writing the last column does not wrap
  std::string margins_on;   // smam
  bool auto_margins = false;    // am: writing the last column wraps
  bool newline_glitch = false;  // xenl: ... only when the next character comes (so the
                                // bottom-right cell can be written without scrolling)
  // 16 (bright colours of their own), 8 (bright foreground shown as bold) or 0 (none:
  // bright as bold, a coloured background as reverse).
  int colours = 0;
  std::array<std::string, 16> foreground;  // setaf, ANSI colour numbers
  std::array<std::string, 16> background;  // setab (8-15 for the PC's bright backgrounds)
  // Cursor addressing for rows 1-25 and columns 1-80 (cup), row by row. A position left empty
  // is filled in by cursor_format when first asked for: filling in all 2000 at the start took
  // a fifth of the time to the first screen.
  mutable std::vector<std::string> cursor_to;
  std::function<std::string(int row, int col)> cursor_format;

  const std::string& moveTo(int row, int col) const {
    std::string& bytes = cursor_to[static_cast<std::size_t>((row - 1) * TextScreen::kCols + (col - 1))];
    if (bytes.empty() && cursor_format) bytes = cursor_format(row, col);
    return bytes;
  }
};

}  // namespace zarnok
