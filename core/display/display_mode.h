// The display modes of received text: the PC Jr's escape sequences, the IBM 3101 emulation and
// the ANSI display, each a DisplayMode with its own state. They draw on rows 1-24 (row 25 stays
// the status line) and reach beyond the screen only through a DisplayOutlet.
#pragma once

#include <string>
#include <string_view>

namespace zarnok {

// Where a display mode's replies, tunes and questions go.
class DisplayOutlet {
 public:
  virtual ~DisplayOutlet() = default;
  // Bytes for the line: answers to the remote's questions (ANSI status reports, the PC Jr's
  // input request).
  virtual void reply(std::string_view bytes) = 0;
  // A tune in the music language.
  virtual void playTune(std::string_view tune) = 0;
  // A line the user types at the cursor, for the remote's input request (ESC ... |).
  virtual std::string readLine() = 0;
};

class DisplayMode {
 public:
  virtual ~DisplayMode() = default;
  // Shows one received chunk (after stripping; line feeds still in it).
  virtual void show(std::string_view chunk) = 0;
};

}  // namespace zarnok
