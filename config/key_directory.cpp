#include "config/key_directory.h"

#include <algorithm>
#include <string>

#include "config/key_file.h"
#include "core/base/channel_loan.h"
#include "core/base/console_text.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"
#include "core/base/line_input.h"

namespace zarnok {

namespace {

constexpr int kBoxCol = 39;
constexpr std::size_t kShownLength = 33;  // characters of a string the directory shows

void At(Program& p, int row, int col) { p.pf.screen.locate(row, col); }

std::string_view GroupName(const Program& p) { return kFnKeyGroupLabels[static_cast<std::size_t>(p.st.KeyPage - 1)]; }

// One character of a string: a carriage return as the C/R substitute, and whatever is then a
// control character as its letter in the alert colours.
void ShowKeyChar(Program& p, char c) {
  const std::string& substitute = p.st.CrSubstitute;
  const char shown = (c == kCr && !substitute.empty()) ? substitute[0] : c;
  if (static_cast<unsigned char>(shown) > 31) {
    p.pf.screen.write(shown);
  } else {
    PrintControlMark(p, shown);
  }
}

// Rows 1-15: the heading, the page's group, and its ten strings.
void DrawDirectory(Program& p) {
  auto& st = p.st;
  p.pf.screen.setCursorVisible(false);
  At(p, 1, kBoxCol);
  Print(p, BoxBorder('\xD5', '\xCD', '\xB8'));
  At(p, 2, kBoxCol);
  Print(p, BoxLine("     ===FUNCTION KEY DIRECTORY===     "));
  At(p, 3, kBoxCol);
  Print(p, kBoxBar + std::string(15, ' '));
  SetAlertColors(p);
  Print(p, GroupName(p));
  SetNormalColors(p);
  Print(p, " F1-10" + std::string(13, ' ') + kBoxBar);
  At(p, 4, kBoxCol);
  Print(p, std::string(1, kBoxBar));
  SetReverseColors(p);
  Print(p, "F-   Input String" + std::string(21, ' '));
  SetNormalColors(p);
  Print(p, std::string(1, kBoxBar));
  for (int n = 1; n <= 10; ++n) {
    const std::string& text = st.FnKeyTexts[static_cast<std::size_t>(10 * (st.KeyPage - 1) + n)];
    const std::size_t shown = std::min(text.size(), kShownLength);
    At(p, 4 + n, kBoxCol);
    Print(p, kBoxBar + std::string(n < 10 ? " " : "") + std::to_string(n) + " = ");
    for (std::size_t i = 0; i < shown; ++i) ShowKeyChar(p, text[i]);
    Print(p, std::string(kShownLength - shown, ' ') + kBoxBar + "  ");
  }
  At(p, 15, kBoxCol);
  p.pf.screen.setCursorVisible(true);
  Print(p, BoxBorder('\xC6', '\xCD', '\xB5'));
}

// Rows 16-19 framed and empty, columns 79-80 blanked.
void ClearPromptArea(Program& p) {
  for (int row = 16; row <= 18; ++row) {
    At(p, row, kBoxCol);
    Print(p, BoxLine("") + "  ");
  }
  At(p, 19, kBoxCol);
  Print(p, BoxBorder('\xD4', '\xCD', '\xBE') + "  ");
  p.pf.screen.setCursorVisible(true);
}

// Rows 15-24 given over to the revise dialogue (`rule` fills row 15), or back to blank.
void ClearLowerScreen(Program& p, char rule) {
  p.pf.screen.setCursorVisible(false);
  At(p, 15, 1);
  Print(p, std::string(TextScreen::kCols, rule));
  for (int row = 16; row <= 23; ++row) {
    At(p, row, 1);
    Print(p, std::string(TextScreen::kCols, ' '));
  }
  At(p, 24, 1);
  Print(p, BlankLine);  // 79: a character in column 80 of row 24 would scroll the screen
  p.pf.screen.setCursorVisible(true);
}

// Step 4 of the directory: F, B, R or X; other keys beep.
char AskDirectoryChoice(Program& p) {
  At(p, 16, 46);
  for (;;) {
    WaitKeyIntoInputLine(p);
    UppercaseInput(p);
    const std::string& key = p.st.InputLine;
    if (key == "F" || key == "B" || key == "X" || key == "R") return key[0];
    Beep(p);
  }
}

// The key file takes the capture channel, which a running capture lends for the moment; a key
// file open from an earlier revise is opened afresh.
void OpenKeyFile(Program& p, CaptureChannelLoan& loan) {
  auto& ch = p.pf.channels;
  if (loan.lent()) ch.close(kCaptureChannel);
  loan.lend(CaptureBorrower::KeyFile);
  ch.openDataRandom(kCaptureChannel, KeyFileName, kKeyRecordSize);
  // Below the box, where the terminal's text is.
  if (PrepareKeyFile(p)) {
    At(p, 20, 1);
    ShowDamagedFileNote(p);
  }
}

struct KeyToRevise {
  int slot = 0;  // 0: the user chose to leave
  std::string label;
};

// The function key pressed at the revise prompt: F1-F10 stand for the keys of the page shown,
// the Alt, Shift and Ctrl keys for themselves.
KeyToRevise AskKeyToRevise(Program& p) {
  auto& st = p.st;
  for (;;) {
    WaitKeyIntoInputLine(p);
    const std::string key = st.InputLine;
    if (!IsExtendedKey(key)) {
      UppercaseInput(p);
      if (st.InputLine == "X") return {};
      Beep(p);
      continue;
    }
    const int c = ScanCodeOf(key);
    if (c >= 59 && c <= 68) return {10 * (st.KeyPage - 1) + c - 58, std::string(GroupName(p)) + "-F" + NumberString(c - 58)};
    if (c >= 104 && c <= 113) return {c - 93, " Alt-F" + NumberString(c - 103)};
    if (c >= 84 && c <= 93) return {c - 63, "Shft-F" + NumberString(c - 83)};
    if (c >= 94 && c <= 103) return {c - 63, "Ctrl-F" + NumberString(c - 93)};
    Beep(p);
  }
}

// Steps 5-6 of revising: the new string asked for and, unless Enter alone keeps the old one,
// written to its record and put in force.
void AskNewString(Program& p, const KeyToRevise& key) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  ch.getRecord(kCaptureChannel, key.slot + 1);
  ClearLowerScreen(p, '\xCD');
  At(p, 16, 1);
  Print(p, "New input string for " + key.label + ":");
  At(p, 20, 1);
  Print(p, std::string(TextScreen::kCols, '\xC4'));
  At(p, 21, 1);
  Print(p, "Use ");
  if (!st.CrSubstitute.empty()) ShowKeyChar(p, st.CrSubstitute[0]);
  Print(p, " as substitute for carriage returns");
  At(p, 22, 8);
  Print(p, std::string(kEnterSymbol) + " to leave key unchanged");
  At(p, 23, 1);
  Print(p, "<space>" + std::string(kEnterSymbol) + " to clear key");
  At(p, 17, 1);
  Print(p, "\x10");
  st.InputMaxLength = kKeyTextWidth;
  ReadInputLine(p);
  if (st.InputLine.empty()) return;
  const KeyRecord record = KeyRecord::ForText(st.InputLine == " " ? std::string() : st.InputLine);
  ch.putRecord(kCaptureChannel, key.slot + 1, record.Encode());
  st.FnKeyTexts[static_cast<std::size_t>(key.slot)] = record.KeyText;
}

// Revise. False when the user leaves from its prompt.
bool ReviseKey(Program& p, CaptureChannelLoan& loan) {
  ClearPromptArea(p);
  OpenKeyFile(p, loan);
  At(p, 16, 40);
  Print(p, "Press Func. key to revise:");
  At(p, 18, 43);
  Print(p, "or X to exit to terminal");
  At(p, 16, 66);
  const KeyToRevise key = AskKeyToRevise(p);
  if (key.slot == 0) return false;
  AskNewString(p, key);
  ClearLowerScreen(p, ' ');
  return true;
}

void LeaveDirectory(Program& p, CaptureChannelLoan& loan) {
  loan.giveBack();
  ClearPromptArea(p);
  At(p, 16, 40);
  Print(p, kProceedMessage);
  RestoreCursor(p);
}

}  // namespace

void KeyDirectory(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::KeyDirectory);
  Beep(p);
  if (st.KeyPage == 0) st.KeyPage = 1;
  CaptureChannelLoan loan(p);  // from the first revise on
  for (;;) {
    DrawDirectory(p);
    ClearPromptArea(p);
    At(p, 16, 40);
    Print(p, "Press:  R to revise " + std::string(GroupName(p)) + "-F assignments");
    At(p, 17, 44);
    Print(p, "F / B to page through directory");
    At(p, 18, 48);
    Print(p, "X to exit to terminal");
    const char choice = AskDirectoryChoice(p);
    if (choice == 'F') {
      st.KeyPage = st.KeyPage % 4 + 1;
    } else if (choice == 'B') {
      st.KeyPage = (st.KeyPage + 2) % 4 + 1;
    } else if (choice == 'X' || !ReviseKey(p, loan)) {
      break;
    }
  }
  LeaveDirectory(p, loan);
}

}  // namespace zarnok
