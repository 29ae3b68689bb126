// The ANSI display of received text, on rows 1-24 (row 25 stays the status line): what DOS's
// ANSI driver understood, as today's bulletin-board systems send it, and the whole terminfo
// "ansi" terminal that hosts' full-screen programs drive (insert and delete lines and
// characters, erase characters, absolute moves, tab stops, scrolling by n, repeat, SGR 10 and
// 11), with what boards and programs send beyond it: a scrolling region (ESC[top;bottom r, with
// ESC[H still counted from the screen's top), index, next line and reverse index, auto-wrap off
// (ESC[?7l) and iCE colours (ESC[?33h: blink shows a bright background). Text wraps at once
// past column 80, as terminfo's "ansi" (am without xenl) says.
//
// A control sequence is ESC [, parameter bytes (digits, ";", and "?", "=" or ">" in front), and
// one final byte from 0x40 to 0x7E; it may span chunks. Sequences that are unknown, malformed or
// longer than 64 bytes are dropped whole and never take the text after them. Replies to the
// remote's questions are bounded by what it sends: they can never flood the line faster than the
// line brings bytes in.
#pragma once

#include <string_view>

#include "core/base/shared_state.h"
#include "core/display/display_mode.h"
#include "platform/text_screen.h"

namespace zarnok {

// Most a sequence may hold, ESC and final byte included.
inline constexpr std::size_t kAnsiSequenceLimit = 64;
// Most the replies may send ahead of what has been received: what a chunk brings.
inline constexpr int kAnsiReplyCredit = 255;

// Shows one received chunk (after stripping, line feeds kept) on the active page. Uses and
// changes st.Ansi, the colours (ForegroundColor, BackgroundColor, SgrBright, SgrBlink, from
// BaseForeground and BaseBackground) and the screen's colours and cursor. Its replies (the
// answers to ESC[6n, ESC[5n, ESC[c) and tunes (ESC[M ... 14, ESC[N ... 14, ESC[ tune 14) go to
// `out`; it asks the user nothing.
void AnsiDisplayChunk(SharedState& st, TextScreen& screen, DisplayOutlet& out, std::string_view chunk);

// The ANSI display as a display mode of the program.
class AnsiDisplay final : public DisplayMode {
 public:
  AnsiDisplay(SharedState& st, TextScreen& screen, DisplayOutlet& out) : st_(st), screen_(screen), out_(out) {}
  void show(std::string_view chunk) override { AnsiDisplayChunk(st_, screen_, out_, chunk); }

 private:
  SharedState& st_;
  TextScreen& screen_;
  DisplayOutlet& out_;
};

}  // namespace zarnok
