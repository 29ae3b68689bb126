#include "core/macro_editor.h"

#include <algorithm>

#include "core/base/console_text.h"
#include "core/base/macro_line.h"
#include "core/base/status_line.h"

namespace zarnok {

namespace {

constexpr size_t kMacroLimit = 51;  // a text this long takes no further key
constexpr size_t kMacroCut = 49;    // ... and is cut back to this
constexpr int kFirstTypedColumn = 15;

void WriteAt(Program& p, int row, int col, std::string_view text) {
  p.pf.screen.locate(row, col);
  p.pf.screen.write(text);
}

// "  set Alt-(1-0):  " and the closing bracket at column 19.
void ShowChoosingLayout(Program& p) {
  SetNormalColors(p);
  WriteAt(p, 25, 1, "  set Alt-(1-0):  \xB5");
}

// Five arrows, " Alt-", the macro's number, the opening and the closing bracket.
void ShowEditingLayout(Program& p) {
  SetNormalColors(p);
  WriteAt(p, 25, 1, std::string(5, '\x10') + " Alt-" + NumberText(p.st.MacroEditSlot) + "\xC6    \xB5");
}

// Step 4: one key while a macro is being typed. True when Enter finished it.
bool EditKey(Program& p, const std::string& key) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  if (st.MacroEditText.size() >= kMacroLimit) {
    st.MacroEditText.resize(kMacroCut);
    WriteAt(p, 25, 64, " \xB5");
    Beep(p);
    WriteAt(p, 25, 66, "(max 50 chrs.)");
    return false;  // the key is lost
  }
  if (key == "\b") {
    if (!st.MacroEditText.empty()) {
      EraseLastChar(p);
      st.MacroEditText.pop_back();
    }
    return false;
  }
  if (key == "\r") return true;
  const auto first = static_cast<unsigned char>(key[0]);
  if (first > 31) {
    screen.write(static_cast<char>(first));
  } else {
    // An extended key (0 and a scan code) thus shows as the character 64.
    SetAlertColors(p);
    screen.write(static_cast<char>(first + 64));
    SetNormalColors(p);
  }
  screen.write("    \xB5");  // the closing bracket moves along
  st.MacroEditText += key == st.CrSubstitute ? std::string(1, kCr) : key;
  return false;
}

// Step 5: the typed text becomes the macro; the terminal goes on.
LoopStart FinishMacro(Program& p) {
  auto& st = p.st;
  std::string& macro = st.AltMacros[st.MacroEditSlot];
  if (st.MacroEditText == " ") {
    macro.clear();
  } else if (!st.MacroEditText.empty()) {
    macro = st.MacroEditText;
  }  // an empty answer keeps the macro
  st.MacroEditText.clear();
  st.MacroEditActive = false;
  ShowMacroLine(p);
  const bool any_macro =
      std::any_of(st.AltMacros.begin() + 1, st.AltMacros.end(), [](const std::string& m) { return !m.empty(); });
  RestoreCursor(p);
  if (any_macro) return ReceiveFromLoop();
  // The key summary is shorter than the macro line: nothing of the latter may show past it.
  p.pf.screen.locate(25, 1);
  Print(p, BlankLine);
  DrawHelpLine(p);
  return BackToLoopTop();
}

}  // namespace

LoopStart ResumeMacroEditor(Program& p) {
  auto& st = p.st;
  auto& pf = p.pf;
  for (;;) {
    // Step 1: the cursor where the next key shows.
    const int col = st.MacroSelectPending ? 17 : kFirstTypedColumn + static_cast<int>(st.MacroEditText.size());
    pf.screen.locate(25, std::min(col, TextScreen::kCols));
    // Step 2: a key, or the terminal's turn when the line has something.
    const std::string key = pf.keyboard.poll();
    if (key.empty()) {
      if (pf.channels.bytesWaiting(kSerialChannel) > 0) {
        st.MacroEditActive = true;
        RestoreCursor(p);
        return ReceiveFromLoop();
      }
      pf.events.waitForInput();
      continue;
    }
    if (st.MacroSelectPending) {  // step 3
      pf.screen.locate(25, 19);
      if (key.size() != 1 || key[0] < '0' || key[0] > '9') {
        Beep(p);
        continue;
      }
      st.MacroEditSlot = key[0] == '0' ? 10 : key[0] - '0';
      st.MacroSelectPending = false;
      st.MacroEditActive = true;
      st.MacroEditText.clear();
      ShowEditingLayout(p);
      continue;
    }
    if (EditKey(p, key)) return FinishMacro(p);
  }
}

LoopStart StartMacroEditor(Program& p) {
  Beep(p);
  ShowChoosingLayout(p);
  p.st.MacroSelectPending = true;
  return ResumeMacroEditor(p);
}

}  // namespace zarnok
