// Draws the visible page of a TextScreen on the host terminal with ncursesw: code-page-437
// glyphs as Unicode, the PC colours on the terminal's colours, blink, and the cursor.
// Output only: the terminal's input is never read through ncurses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_screen.h"

namespace zarnok {

class HostConsoleTerminal {
 public:
  // Starts ncurses on the descriptors. Throws std::runtime_error when the terminal type is
  // unknown or the terminal is smaller than 80x25.
  HostConsoleTerminal(int in_fd, int out_fd);
  // Leaves full-screen mode and gives the terminal back as it was.
  ~HostConsoleTerminal();
  HostConsoleTerminal(const HostConsoleTerminal&) = delete;
  HostConsoleTerminal& operator=(const HostConsoleTerminal&) = delete;

  // Sends what changed on the visible page since the last call (nothing when nothing did).
  void draw(TextScreen& screen);
  // True when draw() would send something.
  bool stale(const TextScreen& screen) const;
  // The window changed size: take the size the terminal reports and draw everything again.
  void resize();
  void bell();
  // The bytes that leave full-screen mode (for signal handlers, which cannot call ncurses).
  std::string leaveSequence() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarnok
