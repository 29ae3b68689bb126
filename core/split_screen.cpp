#include "core/split_screen.h"

#include <algorithm>

#include "core/base/console_text.h"
#include "core/base/status_line.h"
#include "core/command_keys.h"

namespace zarnok {

namespace {

constexpr int kLastTypingColumn = 79;

void BlankTypingLine(Program& p) {
  auto& screen = p.pf.screen;
  screen.locate(25, 1);
  screen.setCursorVisible(false);
  screen.write(BlankLine);
}

void ShowTypingCursor(Program& p) {
  p.pf.screen.locate(25, p.st.SplitCol);
  p.pf.screen.setCursorVisible(true);
}

// Shows typed text on row 25 from SplitCol on, wrapping to column 1 of the same row after
// column 79. The text is drawn as glyphs: a carriage return inside a function-key string must not
// scroll the receive area, and every character takes the one column SplitCol counts for it.
void ShowTyped(Program& p, std::string_view text) {
  auto& st = p.st;
  while (!text.empty()) {
    const size_t room = static_cast<size_t>(kLastTypingColumn - st.SplitCol + 1);
    const std::string_view piece = text.substr(0, std::min(room, text.size()));
    p.pf.screen.locate(25, st.SplitCol);
    p.pf.screen.writeGlyphs(piece);
    text.remove_prefix(piece.size());
    st.SplitCol += static_cast<int>(piece.size());
    if (st.SplitCol > kLastTypingColumn) st.SplitCol = 1;
  }
}

}  // namespace

void ToggleSplitScreen(Program& p) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  if (!st.SplitScreenOn) {
    st.SplitScreenOn = true;
    Beep(p);
    PrintLine(p);
    PrintLine(p, "===Split Screen Operation On");
    SaveCursor(p);  // the receive area goes on here
    screen.locate(25, 1);
    screen.setCursorVisible(true);
    return;
  }
  st.SplitScreenOn = false;
  st.SplitLine.clear();  // unsent text is dropped
  RestoreCursor(p);
  screen.setCursorVisible(true);
  PrintLine(p);
  PrintLine(p);
  PrintLine(p, "===Split Screen Operation Off");
  Beep(p);
  PrintLine(p);
  SaveCursor(p);
  screen.locate(25, 1);
  screen.setCursorVisible(false);
  PrintLine(p, BlankLine);
  RestoreCursor(p);
  screen.setCursorVisible(true);
}

void SplitScreenTypingStep(Program& p, const std::string& key) {
  auto& st = p.st;
  if (key == "\r") {
    const std::string text = st.SplitLine + "\r";
    st.SplitLine.clear();
    BlankTypingLine(p);
    p.pf.channels.print(kSerialChannel, text);
    return;
  }
  if (key == "\x1b") {
    st.SplitLine.clear();
    BlankTypingLine(p);
    st.SplitCol = 1;
    ShowTypingCursor(p);
    return;
  }
  if (key == "\b") {
    if (st.SplitCol > 1) {
      if (!st.SplitLine.empty()) st.SplitLine.pop_back();
      p.pf.screen.locate(25, st.SplitCol);
      --st.SplitCol;
      EraseLastChar(p);
      ShowTypingCursor(p);
    }
    return;
  }
  // A line holds at most 255 characters; what does not fit is neither kept nor shown.
  const size_t room = static_cast<size_t>(kMaxText) - std::min(st.SplitLine.size(), static_cast<size_t>(kMaxText));
  const std::string_view taken = std::string_view(key).substr(0, room);
  if (taken.size() < key.size()) Beep(p);
  ShowTyped(p, taken);
  st.SplitLine.append(taken);
  ShowTypingCursor(p);
}

void SplitScreenToReceiveArea(Program& p) {
  RestoreCursor(p);
  p.pf.screen.setCursorVisible(false);
}

void SplitScreenToTypingLine(Program& p) {
  SaveCursor(p);
  ShowTypingCursor(p);
}

LoopStart DispatchInReceiveArea(Program& p, const std::string& key_text) {
  if (!p.st.SplitScreenOn) return DispatchCommandKey(p, key_text);
  SplitScreenToReceiveArea(p);
  p.pf.screen.setCursorVisible(true);
  LoopStart next = DispatchCommandKey(p, key_text);
  // Ctrl-Home has just switched split screen off, and left the cursor where it belongs.
  if (p.st.SplitScreenOn) SplitScreenToTypingLine(p);
  return next;
}

}  // namespace zarnok
