#include "core/split_screen.h"

#include "core/console_text.h"
#include "core/status_line.h"

namespace zarnok {

void SplitScreenTypingStep(Program& p, const std::string& key) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  if (key == "\r") {
    const std::string text = st.SplitLine + "\r";
    st.SplitLine.clear();
    screen.locate(25, 1);
    screen.setCursorVisible(false);
    screen.write(BlankLine);
    p.pf.channels.print(kSerialChannel, text);
    return;
  }
  if (key == "\x1b") {
    st.SplitLine.clear();
    screen.locate(25, 1);
    screen.setCursorVisible(false);
    screen.write(BlankLine);
    st.SplitCol = 1;
    screen.locate(25, 1);
    screen.setCursorVisible(true);
    return;
  }
  if (key == "\b") {
    if (st.SplitCol > 1) {
      if (!st.SplitLine.empty()) st.SplitLine.pop_back();
      --st.SplitCol;
      EraseLastChar(p);
      screen.locate(25, st.SplitCol);
      screen.setCursorVisible(true);
    }
    return;
  }
  screen.locate(25, st.SplitCol);
  screen.setCursorVisible(true);
  screen.write(key);
  // A line that would pass 255 characters keeps what it has; the rest is not collected.
  const size_t room = static_cast<size_t>(kMaxText) - std::min(st.SplitLine.size(), static_cast<size_t>(kMaxText));
  st.SplitLine.append(key.substr(0, room));
  st.SplitCol += static_cast<int>(key.size());
  if (st.SplitCol > 79) st.SplitCol = 1;
}

}  // namespace zarnok
