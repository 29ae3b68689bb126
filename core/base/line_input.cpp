/*
 * Edits a typed answer in the shared state and keeps the screen in step with it. ReadInputLine
 * empties the answer and settles the limit, then hands over to ReadInputLineContinue, which takes
 * keys until Enter. InputLine holds what stands before the cursor and InputAfterCursor what stands
 * after it, so the latter is drawn again after each edit.
 */
#include "core/base/line_input.h"

#include <algorithm>

#include "core/base/console_text.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"

namespace zarnok {

void EchoAsTyped(Program& p, std::string_view text) {
  std::size_t run = 0;  // characters shown as they are, not yet written
  // The loop takes one step past the end so that a last run of plain characters is written too.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool plain = i < text.size() && (static_cast<unsigned char>(text[i]) > 31 || text[i] == kEsc);
    if (plain) {
      ++run;
      continue;
    }
    if (run > 0) p.pf.screen.write(text.substr(i - run, run));
    run = 0;
    if (i == text.size()) break;
    PrintControlMark(p, text[i]);
  }
}

namespace {

// The text after the cursor, shown again behind what has been typed (with `blanks` spaces
// after it where it stood before), the cursor back in front of it.
void ShowAfterCursor(Program& p, int blanks) {
  const std::string& after = p.st.InputAfterCursor;
  if (after.empty()) return;
  const int row = p.pf.screen.row();
  const int col = p.pf.screen.col();
  EchoAsTyped(p, after);
  if (blanks > 0) p.pf.screen.write(std::string(static_cast<std::size_t>(blanks), ' '));
  p.pf.screen.locate(row, col);
}

}  // namespace

void ReadInputLineContinue(Program& p) {
  auto& st = p.st;
  const size_t limit = static_cast<size_t>(std::clamp(st.InputMaxLength, 0, kMaxText));
  ShowAfterCursor(p, 0);
  for (;;) {
    const std::string key = p.pf.keyboard.waitKey();
    if (key == "\r") {
      st.InputLine += st.InputAfterCursor;
      st.InputAfterCursor.clear();
      return;
    }
    if (key == "\b") {
      if (st.InputLine.empty()) {
        Beep(p);
      } else {
        EraseLastChar(p);
        st.InputLine.pop_back();
        // The text has moved one column left, so one blank covers its old last character.
        ShowAfterCursor(p, 1);
      }
      continue;
    }
    // Both parts count, since Enter joins them. Enter and Backspace are handled above, so a full
    // line can still be ended or shortened.
    if (st.InputLine.size() + st.InputAfterCursor.size() >= limit) {
      Beep(p);
      continue;
    }
    char c;
    if (IsExtendedKey(key)) {
      if (ScanCodeOf(key) != 3) {
        Beep(p);
        continue;
      }
      c = '\0';
    } else {
      c = key[0];
    }
    EchoAsTyped(p, std::string_view(&c, 1));
    // The substitute is echoed as typed but stored as a carriage return.
    if (!st.CrSubstitute.empty() && c == st.CrSubstitute[0]) {
      st.InputLine.push_back(kCr);
    } else {
      st.InputLine.push_back(c);
    }
    ShowAfterCursor(p, 0);
  }
}

void ReadInputLine(Program& p) {
  p.st.InputLine.clear();
  if (p.st.InputMaxLength == 0) p.st.InputMaxLength = kMaxText;
  ReadInputLineContinue(p);
}

void UppercaseInput(Program& p) {
  for (char& c : p.st.InputLine) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
}

void WaitKeyIntoInputLine(Program& p) { p.st.InputLine = p.pf.keyboard.waitKey(); }

}  // namespace zarnok
