#include "dialing/directory_screen.h"

#include <cmath>

#include "core/base/channel_loan.h"
#include "core/base/console_text.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/line_input.h"
#include "core/base/status_line.h"
#include "dialing/dialing.h"
#include "dialing/directory_file.h"
#include "dialing/entry_editor.h"

namespace zarnok {

namespace {

const std::string kHeading = "   Name" + std::string(29, ' ') + "Phone #   Comm Param  Echo Mesg Strip Pace ";

// Rows 1-3: the dialing strings, each read from the file just before its row is drawn.
void DrawDialingStrings(Program& p) {
  auto& st = p.st;
  WriteAt(p, 1, 1, "===DIALING DIRECTORY " + NumberText(st.DirectoryPage) + "===");
  st.ModemDialCommand = ReadDialingString(p, kModemCommandRecord);
  // A long command is not cut: it runs on into row 2, which is drawn over it.
  WriteAt(p, 1, 30, " Modem dialing command = " + st.ModemDialCommand);
  PrintLine(p);
  st.LongDistancePlus = ReadDialingString(p, kPlusNumberRecord);
  WriteAt(p, 2, 28, "Long distance service +# = " + st.LongDistancePlus.substr(0, 24));
  PrintLine(p);
  st.LongDistanceMinus = ReadDialingString(p, kMinusNumberRecord);
  WriteAt(p, 3, 50, "-# = " + st.LongDistanceMinus.substr(0, 24));
  PrintLine(p);
}

// Row 4 in reverse colours, then one line per entry of the page from row 5.
void DrawEntries(Program& p) {
  auto& st = p.st;
  p.pf.screen.locate(4, 1);
  SetReverseColors(p);
  Print(p, kHeading);
  SetNormalColors(p);
  p.pf.screen.locate(5, 1);
  for (int n = st.FirstEntry; n <= st.LastEntry; ++n) PrintLine(p, EntryLine(n, ReadEntry(p, n)));
}

void DrawPromptArea(Program& p) {
  WriteAt(p, 21, 1, "Dial entry #:             | or...");
  WriteAt(p, 21, 39, "Enter: R to revise or add to directory");
  WriteAt(p, 22, 46, "M for manual dialing");
  WriteAt(p, 23, 42, "F / B to page through directory");
  WriteAt(p, 24, 46, "X to exit to terminal");
  WriteAt(p, 25, 27, "| For long distance service, precede entry # with +/-");
}

// A leading "+" and then a leading "-" choose the long-distance numbers and are dropped.
void TakeLongDistanceSigns(SharedState& st) {
  std::string& answer = st.InputLine;
  st.UsePlusNumber = !answer.empty() && answer[0] == '+';
  if (st.UsePlusNumber) answer.erase(0, 1);
  st.UseMinusNumber = !answer.empty() && answer[0] == '-';
  if (st.UseMinusNumber) answer.erase(0, 1);
}

void ClearToProceed(Program& p) {
  auto& screen = p.pf.screen;
  screen.clear();
  screen.locate(1, 1);
  screen.setCursorVisible(true);
}

// X: back to the terminal.
void LeaveDirectory(Program& p) {
  EnsurePortOpenAfterRefusedEntry(p);
  ReturnCaptureChannel(p);
  ClearToProceed(p);
  PrintLine(p, kProceedMessage);
  RefreshLine25(p);
}

// M: a number typed by hand, dialed with the default line settings.
void ManualDialing(Program& p) {
  auto& st = p.st;
  EnsurePortOpenAfterRefusedEntry(p);
  ReturnCaptureChannel(p);
  ClearToProceed(p);
  Print(p, "===DIAL PHONE #:");
  const std::string number = ReadAnswer(p, 36, false);
  st.LastDialedName.clear();
  if (number.empty()) {
    PrintLine(p, "(cancelled)");
    PrintLine(p, kProceedMessage);
    p.pf.screen.setCursorVisible(true);
  } else {
    DialTypedNumber(p, number);
  }
  RefreshLine25(p);
}

DirectoryStep DialPrompt(Program& p) {
  auto& st = p.st;
  for (;;) {
    p.pf.screen.locate(21, 14);
    p.pf.screen.setCursorVisible(true);
    ReadAnswer(p, 3, true);
    TakeLongDistanceSigns(st);
    const std::string answer = st.InputLine;
    if (answer == "R") return DirectoryStep::EditorPrompt;
    if (answer == "F") {
      st.DirectoryPage = st.DirectoryPage % kDirectoryPages + 1;
      return DirectoryStep::Redraw;
    }
    if (answer == "B") {
      st.DirectoryPage = st.DirectoryPage <= 1 ? kDirectoryPages : st.DirectoryPage - 1;
      return DirectoryStep::Redraw;
    }
    if (answer == "X") {
      LeaveDirectory(p);
      return DirectoryStep::Done;
    }
    if (answer == "M") {
      ManualDialing(p);
      return DirectoryStep::Done;
    }
    const double value = NumericValue(answer);
    if (value >= 1 && value <= kDirectoryEntries) {
      DialEntry(p, static_cast<int>(std::lround(value)));
      return DirectoryStep::Done;
    }
    Beep(p);
    WriteAt(p, 21, 14, std::string(answer.size(), ' '));
  }
}

// The page, drawn afresh from the file, and the dial prompt.
DirectoryStep DirectoryRedraw(Program& p) {
  PlaceScope place(Place::DirectoryFile);
  SetPageRange(p.st);
  ClearToProceed(p);
  p.pf.screen.setCursorVisible(false);
  DrawDialingStrings(p);
  DrawEntries(p);
  DrawPromptArea(p);
  // A directory file found damaged: where it was kept, on the row of the directory's messages.
  if (!p.st.DamagedFileNote.empty()) {
    p.pf.screen.locate(20, 1);
    ShowDamagedFileNote(p);
  }
  return DialPrompt(p);
}

// The entry's line settings or strip codes were refused: said on row 20, above the editor's
// prompt.
void ShowRefusedEntry(Program& p, const Resumption& resumed) {
  const char* what = resumed.after(Place::DirectoryStrip) ? "stripping" : "parameters";
  if (!resumed.after(Place::DirectoryStrip) && !resumed.after(Place::DirectoryReopen)) return;
  Beep(p);
  p.pf.screen.locate(20, 1);
  PrintLine(p, std::string("*** Invalid ") + what + " for entry #" + p.st.InputLine);
}

}  // namespace

void SetPageRange(SharedState& st) {
  if (st.DirectoryPage < 1) st.DirectoryPage = 1;
  st.FirstEntry = kEntriesPerPage * st.DirectoryPage - (kEntriesPerPage - 1);
  st.LastEntry = kEntriesPerPage * st.DirectoryPage;
}

int EntryLineRow(const SharedState& st, int n) { return 4 + (n - st.FirstEntry + 1); }

std::string EntryLine(int n, const DirectoryRecord& e) {
  std::string line = n < 10 ? " " + std::to_string(n) : std::to_string(n);
  line += "-" + e.Name + "  " + e.Phone.substr(e.Phone.size() - 14) + "   " + e.Baud;
  line += std::string("-") + e.Parity + "-" + e.DataBits + "-" + e.StopBits;
  line += std::string("    ") + e.Echo + "    " + e.Messages + "   ";
  line += e.StripCount == 0 ? std::string(" N ") : NumberText(e.StripCount);
  line += "  ";
  line += e.PacingLength == 0 ? std::string("  N") : "p=" + e.Pacing;
  return line;
}

void WriteAt(Program& p, int row, int col, std::string_view text) {
  p.pf.screen.locate(row, col);
  Print(p, text);
}

std::string ReadAnswer(Program& p, int max_length, bool upper_case) {
  p.st.InputMaxLength = max_length;
  ReadInputLine(p);
  if (upper_case) UppercaseInput(p);
  return p.st.InputLine;
}

void ShowDirectory(Program& p) {
  Beep(p);
  RunDirectoryScreen(p, [&p] {
    OpenDirectory(p);
    if (p.st.DirectoryPage == 0) p.st.DirectoryPage = 1;
    return DirectoryStep::Redraw;
  });
}

void RunDirectoryScreen(Program& p, const std::function<DirectoryStep()>& first) {
  // The ways out give the capture channel back; when an error carries work on elsewhere, the
  // point where it goes on does.
  CaptureChannelLoan loan(p);
  RunAsContinuationPoint(p, Continuation::EntryEditorPrompt, [&](const Resumption& resumed) {
    // Carried on after a dialing error: the work before it is done already.
    if (!resumed.first()) ShowRefusedEntry(p, resumed);
    DirectoryStep step = resumed.first() ? first() : DirectoryStep::EditorPrompt;
    while (step != DirectoryStep::Done) {
      step = step == DirectoryStep::Redraw ? DirectoryRedraw(p) : EntryEditorPrompt(p);
    }
  });
}

}  // namespace zarnok
