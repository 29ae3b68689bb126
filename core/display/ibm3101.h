// The IBM 3101 display of received text: the remote drives the cursor on rows 1-24 with control
// codes and ESC sequences as it would drive a 3101 terminal; row 25 stays the status line.
#pragma once

#include <string_view>

#include "core/base/display_state.h"
#include "core/display/display_mode.h"
#include "platform/text_screen.h"

namespace zarnok {

class Ibm3101Display final : public DisplayMode {
 public:
  // The emulated cursor and the sequence state live in `terminal`, carried from chunk to chunk
  // (and over the emulation's being switched off and on). When something else has moved the
  // console's cursor since the last chunk (a command, the echo of typed text), the emulated
  // cursor follows it, kept to rows 1-24.
  Ibm3101Display(Ibm3101Terminal& terminal, TextScreen& screen) : t_(terminal), screen_(screen) {}
  // Shows one chunk (after stripping; line feeds kept) the way a 3101 terminal would.
  void show(std::string_view chunk) override;

 private:
  void place();
  void advance(int columns);
  void retreat();
  void eraseToEnd();
  void afterEsc(char c);
  void control(char c);

  Ibm3101Terminal& t_;
  TextScreen& screen_;
};

}  // namespace zarnok
