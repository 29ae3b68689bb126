// Draws the visible page of a TextScreen on the host terminal: code-page-437 glyphs in the
// locale's encoding (UTF-8 where there is one), the PC colours on the terminal's colours,
// blink, and the cursor, as the terminal's terminfo entry says to. Each frame goes out in one
// write(), with the bell in it at most once. Output only: the terminal's input is read
// elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_screen.h"

namespace zarnok {

class HostConsoleTerminal {
 public:
  // Prepares to draw on out_fd (in_fd is the same terminal's input; nothing is read from it).
  // Throws std::runtime_error when the terminal type is unknown or cannot address its cursor,
  // or the terminal is smaller than 80x25. Nothing is sent before the first draw().
  HostConsoleTerminal(int in_fd, int out_fd);
  // Leaves the alternate screen and shows the cursor again.
  ~HostConsoleTerminal();
  HostConsoleTerminal(const HostConsoleTerminal&) = delete;
  HostConsoleTerminal& operator=(const HostConsoleTerminal&) = delete;

  // Sends what changed on the visible page since the last call (nothing when nothing did).
  void draw(TextScreen& screen);
  // True when draw() would send something.
  bool stale(const TextScreen& screen) const;
  // The window changed size: take the size the terminal reports and draw everything again.
  void resize();
  // Rings the bell with the next frame.
  void bell();
  // The bytes that leave full-screen mode (for signal handlers, which can only write()).
  std::string leaveSequence() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zarnok
