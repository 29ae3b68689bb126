// The PC Jr's display of received text: line feeds removed, DEL skipped, backspaces erase, and
// the escape sequences that the remote sends to colour the screen, place the cursor, switch
// pages, play music and ask the user for a line, collected across chunks.
#pragma once

#include <string>
#include <string_view>

#include "core/base/shared_state.h"
#include "core/display/display_mode.h"
#include "platform/text_screen.h"

namespace zarnok {

class PcjrDisplay final : public DisplayMode {
 public:
  // Uses and changes EscCollecting, EscSequence and the colours of `st` (ForegroundColor,
  // BackgroundColor, SgrBright, SgrBlink, from BaseForeground and BaseBackground).
  PcjrDisplay(SharedState& st, TextScreen& screen, DisplayOutlet& out) : st_(st), screen_(screen), out_(out) {}
  void show(std::string_view chunk) override;

 private:
  void collect(char c);
  bool interpret();
  void positionCursor(const std::string& seq);
  void setAttributes(const std::string& seq);
  void setDisplayMode(const std::string& seq);
  void inputRequest();

  SharedState& st_;
  TextScreen& screen_;
  DisplayOutlet& out_;
};

}  // namespace zarnok
