#include "config/defaults_editor.h"

#include <algorithm>
#include <array>
#include <string>

#include "config/comm_parameters.h"
#include "config/defaults.h"
#include "core/base/channel_loan.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/line_input.h"
#include "core/base/status_line.h"

namespace zarnok {

namespace {

using Values = std::array<std::string, kDefaultItemCount + 1>;  // [1]..[29]

// Where an item stands: items 1-15 in the left column, 16-29 in the right one.
struct ItemLayout {
  int row;
  int labelCol;
  int valueCol;
  int width;      // columns the value and the spaces after it fill
  int answerMax;  // longest answer
};

ItemLayout LayoutOf(int item) {
  if (item <= 14) return {item + 4, 1, 17, 12, 4};
  if (item == 15) return {19, 1, 17, 30, 4};
  return {item - 11, 32, 48, 30, 16};
}

void BlankRow(Program& p, int row) {
  p.pf.screen.locate(row, 1);
  Print(p, BlankLine);
  p.pf.screen.locate(row, 1);
}

// Codes the console acts on rather than draws: bell, tab, line feed, form feed, carriage return,
// cursor right and left.
bool ConsoleActsOn(char c) {
  switch (c) {
    case 7:
    case 9:
    case 10:
    case 12:
    case 13:
    case 28:
    case 29: return true;
    default: return false;
  }
}

// A label or value from the table. Such a code inside it (a carriage return typed with the C/R
// substitute, say) is shown as its letter in the alert colours, so that no setting can move the
// cursor off its row or clear the screen.
void PrintSetting(Program& p, std::string_view text) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!ConsoleActsOn(text[i])) continue;
    Print(p, text.substr(run, i - run));
    PrintControlMark(p, text[i]);
    run = i + 1;
  }
  Print(p, text.substr(run));
}

void ShowValue(Program& p, const std::string& value, const ItemLayout& at) {
  p.pf.screen.locate(at.row, at.valueCol);
  if (value.empty()) {
    Print(p, "''");
  } else if (value == std::string(1, '\0')) {
    Print(p, "0");
  } else if (static_cast<unsigned char>(value[0]) >= 32) {
    PrintSetting(p, value);
  } else {
    PrintControlMark(p, value[0]);
  }
  // The whole value's length counts, whatever was shown; a longer value gets no spaces.
  const int length = static_cast<int>(value.size());
  if (length < at.width) Print(p, std::string(static_cast<std::size_t>(at.width - length), ' '));
}

// Step 1.
void StartEditor(Program& p) {
  p.pf.screen.clear();
  Beep(p);
  PrintLine(p, "===SET NEW DEFAULTS===");
  PrintLine(p);
  SetReverseColors(p);
  Print(p, " Present program defaults:" + std::string(53, ' '));
  SetNormalColors(p);
  p.st.ApplyPending = false;
}

// Step 2: every label and value, with the cursor hidden.
void ShowDefaults(Program& p) {
  p.pf.screen.setCursorVisible(false);
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    const ItemLayout at = LayoutOf(i);
    p.pf.screen.locate(at.row, at.labelCol);
    PrintSetting(p, p.st.DefaultNames[i]);
    ShowValue(p, p.st.DefaultValues[i], at);
  }
}

// Step 4's help on rows 21 and 22.
void ShowEditingHelp(Program& p) {
  p.pf.screen.locate(21, 1);
  SetReverseColors(p);
  std::string help = " Enter ";
  help.append(kEnterSymbol).append(" to leave unchanged - <space>");
  help.append(kEnterSymbol).append(" for 'null' value - <ESC>");
  help.append(kEnterSymbol).append(" to quit ");
  PrintLine(p, help);
  SetNormalColors(p);
  PrintLine(p, "*** Enter new values");
}

// Step 5: one answer per item, after the value shown, until ESC.
Values EditValues(Program& p) {
  auto& st = p.st;
  Values values = st.DefaultValues;
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    const ItemLayout at = LayoutOf(i);
    const int length = static_cast<int>(values[i].size());
    const int col = at.valueCol + (length == 0 ? 3 : 1 + length);
    // A long value from a hand-edited file puts the answer at the right edge.
    p.pf.screen.locate(at.row, std::min(col, TextScreen::kCols));
    st.InputMaxLength = at.answerMax;
    ReadInputLine(p);
    const std::string& answer = st.InputLine;
    if (answer == std::string(1, kEsc)) {
      EraseLastChar(p);
      EraseLastChar(p);
      break;
    }
    if (answer.empty()) continue;
    values[i] = answer == " " ? std::string() : answer;
  }
  return values;
}

// Waits for one key into InputLine and writes it (an extended key as its first byte).
void TakeOneKey(Program& p) {
  WaitKeyIntoInputLine(p);
  Print(p, std::string_view(p.st.InputLine).substr(0, 1));
}

// Step 6. False when the user cancels.
bool ConfirmValues(Program& p) {
  BlankRow(p, 22);
  Print(p, "*** New values ok (y/n)?");
  TakeOneKey(p);
  PrintLine(p);
  UppercaseInput(p);
  if (p.st.InputLine != "N") return true;
  BlankRow(p, 22);
  BlankRow(p, 21);
  PrintLine(p, "(default routine cancelled)");
  return false;
}

// The defaults file goes on the capture channel, which a running capture lends for the moment;
// the serial port is left as it is.
void SaveDefaults(Program& p) {
  CaptureChannelLoan loan(p, CaptureBorrower::DefaultsFile);
  WriteDefaultsFile(p, kCaptureChannel);
}

// Step 7.
void AcceptValues(Program& p, const Values& values) {
  auto& st = p.st;
  st.DefaultValues = values;
  st.ApplyPending = true;
  BlankRow(p, 22);
  Print(p, "*** Make these changes permanent (y/n)?");
  TakeOneKey(p);
  Print(p, " ...wait");
  UppercaseInput(p);
  if (st.InputLine == "Y") {
    SaveDefaults(p);
  } else {
    ApplyDefaults(p);
  }
}

// Step 9. `port_before` keeps the open string the port had, until the reopen has worked.
void ReopenWithNewValues(Program& p, std::string& port_before) {
  ApplyDefaultLineSettings(p);
  port_before = p.pf.channels.name(kSerialChannel);
  {
    PlaceScope place(Place::DefaultsEditorReopen);
    ReopenSerialPort(p);
  }
  port_before.clear();
  BlankRow(p, 22);
  BlankRow(p, 21);
}

// The port refused the new values: said on row 22, for the next editing pass.
void ShowRefusedParameters(Program& p) {
  Beep(p);
  p.pf.screen.locate(22, 1);
  Print(p, BlankLine);
  p.pf.screen.locate(22, 31);
  Print(p, "*** Invalid communication parameter. Try again.");
}

// The port refused the new open string and was left closed: it is opened again as it was, so
// the terminal keeps working whether the next pass is accepted or cancelled, and the next
// reopen has a port to send the modem's format command to.
void ReopenAsBefore(Program& p, std::string& port_before) {
  if (port_before.empty()) return;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::DefaultsEditorRestorePort);
  p.st.ComOpenString = port_before;
  port_before.clear();
  if (ch.isOpen(kSerialChannel)) return;
  ch.openSerial(kSerialChannel, p.st.ComOpenString);
  // The refused reopen may have sent the modem the other format.
  const std::string format = FormatCommandFor(p.st.ComOpenString);
  if (!format.empty()) ch.print(kSerialChannel, format);
}

// Step 10.
void LeaveEditor(Program& p) {
  SetNormalColors(p);
  PrintLine(p, kProceedMessage);
  RefreshLine25(p);
}

}  // namespace

void DefaultsEditor(Program& p) {
  auto& st = p.st;
  StartEditor(p);
  std::string port_before;
  // The value display is where a refused reopen carries on, into a new editing pass.
  RunAsContinuationPoint(p, Continuation::DefaultsEditorDisplay, [&](const Resumption& resumed) {
    if (resumed.after(Place::DefaultsEditorReopen)) ShowRefusedParameters(p);
    ReopenAsBefore(p, port_before);
    for (;;) {
      ShowDefaults(p);
      p.pf.screen.setCursorVisible(true);
      if (st.ApplyPending) {
        ReopenWithNewValues(p, port_before);
        return;
      }
      ShowEditingHelp(p);
      const Values values = EditValues(p);
      if (!ConfirmValues(p)) return;
      AcceptValues(p, values);
    }
  });
  LeaveEditor(p);
}

}  // namespace zarnok
