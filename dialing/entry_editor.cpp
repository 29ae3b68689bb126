#include "dialing/entry_editor.h"

#include <cmath>
#include <string>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "dialing/directory_file.h"

namespace zarnok {

namespace {

// Row 21 from column 27 and rows 22-25 blanked; row 21's first 26 columns stay.
void ClearPromptArea(Program& p) {
  auto& screen = p.pf.screen;
  screen.setCursorVisible(false);
  WriteAt(p, 21, 27, std::string(52, ' '));
  for (int row = 22; row <= 25; ++row) WriteAt(p, row, 1, BlankLine);
  screen.setCursorVisible(true);
}

// Row 22 blanked, the cursor at its start for the next question.
void ClearRow22(Program& p) {
  p.pf.screen.setCursorVisible(false);
  WriteAt(p, 22, 1, BlankLine);
  p.pf.screen.locate(22, 1);
  p.pf.screen.setCursorVisible(true);
}

// One question of an entry's edit on row 22.
std::string Ask(Program& p, std::string_view question, int max_length, bool upper_case = false) {
  ClearRow22(p);
  Print(p, question);
  return ReadAnswer(p, max_length, upper_case);
}

// Where the edited entry's line shows each field.
struct LineColumns {
  static constexpr int kName = 4, kPhone = 30, kBaud = 47, kParity = 52, kDataBits = 54, kStopBits = 56;
  static constexpr int kEcho = 61, kMessages = 66, kStripCount = 71, kPacing = 75;
};

// One edit of entry n: the new values start as the stored ones, and each answered field is shown
// on the entry's line at once.
class EntryEdit {
 public:
  EntryEdit(Program& p, int n) : p_(p), row_(EntryLineRow(p.st, n)) {}

  void askName(DirectoryRecord& e) {
    ClearPromptArea(p_);
    WriteAt(p_, 22, 1, "Name: ");
    const std::string name = ReadAnswer(p_, DirectoryRecord::kNameWidth, false);
    if (!name.empty()) e.SetName(name);
    show(LineColumns::kName, LeftJustified(e.Name, 25));
  }

  void askPhone(DirectoryRecord& e) {
    const std::string phone = Ask(p_, "Phone number: ", DirectoryRecord::kPhoneWidth);
    if (!phone.empty()) e.SetPhone(phone);
    const std::string text = e.PhoneText();
    show(LineColumns::kPhone, text.size() > 14 ? text.substr(text.size() - 14) : RightJustified(text, 14));
  }

  // Speed, parity, data and stop bits, unless the stored ones are confirmed.
  void askLineParameters(DirectoryRecord& e) {
    const std::string ok = Ask(p_, "Communications parameters ok (y/n)? ", 1, true);
    if (ok == "Y" || ok.empty()) return;
    const std::string baud = Ask(p_, "Baud rate: ", DirectoryRecord::kBaudWidth);
    if (!baud.empty()) e.SetBaud(baud);
    show(LineColumns::kBaud, e.Baud);
    askCharacter(e.Parity, "Parity: ", true, LineColumns::kParity);
    askCharacter(e.DataBits, "# data bits: ", false, LineColumns::kDataBits);
    askCharacter(e.StopBits, "# stop bits: ", false, LineColumns::kStopBits);
  }

  // A yes/no setting: Enter keeps it, "Y" turns it on, anything else off.
  void askSwitch(char& field, std::string_view question, int col) {
    const std::string answer = Ask(p_, question, 1, true);
    if (!answer.empty()) field = answer == "Y" ? 'Y' : 'N';
    show(col, std::string(1, field));
  }

  void askStripPairs(DirectoryRecord& e) {
    for (;;) {
      const std::string answer = Ask(p_, "Strip/convert characters (y/n)? ", 1, true);
      if (answer.empty()) return;
      if (answer == "0" || answer == "N") {
        e.StripCount = 0;
        e.SetStripString(std::string(DirectoryRecord::kStripWidth, '/'));
        showStripCount(e);
        return;
      }
      if (answer == "Y") break;
      Beep(p_);
    }
    askNewStripString(e);
  }

  void askPacing(DirectoryRecord& e) {
    const std::string pacing = Ask(p_, "Pacing? p=", DirectoryRecord::kPacingWidth);
    if (pacing.empty()) return;
    if (pacing == "0" || pacing == "N" || pacing == "n") {
      e.SetPacing("N");
      e.PacingLength = 0;
      show(LineColumns::kPacing, "  N  ");
      return;
    }
    e.SetPacing(pacing);
    show(LineColumns::kPacing, "p=" + LeftJustified(pacing, 3));
  }

 private:
  void show(int col, std::string_view text) { WriteAt(p_, row_, col, text); }

  void askCharacter(char& field, std::string_view question, bool upper_case, int col) {
    const std::string answer = Ask(p_, question, 1, upper_case);
    if (!answer.empty()) field = answer[0];
    show(col, std::string(1, field));
  }

  // The old string is shown; a new one is typed until its pairs have the shape "065/000/".
  void askNewStripString(DirectoryRecord& e) {
    for (;;) {
      ClearPromptArea(p_);
      WriteAt(p_, 22, 1, "old strip/cnvt string: " + e.StripString);
      PrintLine(p_);
      WriteAt(p_, 23, 1, "change this (y/n)? ");
      if (ReadAnswer(p_, 1, true) != "Y") {
        WriteAt(p_, 23, 1, std::string(20, ' '));
        return;
      }
      const std::string typed = askConfirmedStripString();
      // Pairs are exactly eight characters, so the first "//" ends a whole number of them.
      const std::size_t end = typed.find("//") + 1;
      if (end == 1) {  // nothing typed, or no pair at all
        e.StripCount = 0;
        e.SetStripString(typed);
        return;
      }
      if (end % 8 != 0) {
        Beep(p_);
        continue;
      }
      e.SetStripString(typed);
      e.StripCount = static_cast<int>(end / 8);
      showStripCount(e);
      return;
    }
  }

  // The new string, filled with "/" to 26 characters, once the user accepts it.
  std::string askConfirmedStripString() {
    for (;;) {
      WriteAt(p_, 24, 1, "(please refer to instructions in the documentation)");
      WriteAt(p_, 23, 1, "new strip/cnvt string: ");
      std::string typed = ReadAnswer(p_, 24, false);
      typed.resize(DirectoryRecord::kStripWidth, '/');
      WriteAt(p_, 21, 40, "new string ok (y/n)?" + std::string(20, ' '));
      p_.pf.screen.locate(21, 61);
      if (ReadAnswer(p_, 1, true) != "N") return typed;
      WriteAt(p_, 23, 1, BlankLine);
    }
  }

  void showStripCount(const DirectoryRecord& e) {
    ClearPromptArea(p_);
    show(LineColumns::kStripCount, e.StripCount == 0 ? std::string("N") : std::to_string(e.StripCount));
  }

  Program& p_;
  int row_;
};

// Every field in turn, then the final question; only a confirmed entry reaches the file. A
// refused one is asked again, offering the values just typed.
DirectoryStep EditEntry(Program& p, const std::string& entry_text, int n) {
  DirectoryRecord record = ReadEntry(p, n);
  EntryEdit edit(p, n);
  for (;;) {
    edit.askName(record);
    edit.askPhone(record);
    edit.askLineParameters(record);
    edit.askSwitch(record.Echo, "Echo on (y/n)? ", LineColumns::kEcho);
    edit.askSwitch(record.Messages, "Messages on (y/n)? ", LineColumns::kMessages);
    edit.askStripPairs(record);
    edit.askPacing(record);
    ClearPromptArea(p);
    WriteAt(p, 22, 1, "Is entry #" + entry_text + " ok (y/n)? ");
    const std::string ok = ReadAnswer(p, 1, true);
    if (ok == "Y" || ok.empty()) {
      WriteEntry(p, n, record);
      return DirectoryStep::Redraw;
    }
    WriteAt(p, 22, 1, std::string(35, ' '));
  }
}

// M, + and -: the modem dialing command or a long-distance number, stored as typed (an empty
// answer stores an empty string).
DirectoryStep ChangeDialingString(Program& p, const std::string& which) {
  const int record = which == "M" ? kModemCommandRecord : which == "+" ? kPlusNumberRecord : kMinusNumberRecord;
  const std::string label = which == "M"   ? "Modem dialing command:"
                            : which == "+" ? "Long distance +#:"
                                           : "Long distance -#:";
  ClearPromptArea(p);
  WriteAt(p, 21, 1, LeftJustified(label, 79));
  p.pf.screen.locate(21, static_cast<int>(label.size()) + 2);
  WriteDialingString(p, record, ReadAnswer(p, DirectoryRecord::kPhoneWidth, false));
  return DirectoryStep::Redraw;
}

// C: a range of entries made blank after a "Y"; records 1-4 are written again with it.
DirectoryStep ClearEntries(Program& p) {
  ClearPromptArea(p);
  WriteAt(p, 21, 1, "Clear directory from entry #:");
  int first = WholeNumber(ReadAnswer(p, 2, false));
  if (first < 1) first = kDirectoryEntries + 1;
  Print(p, " ... through entry #:");
  int last = WholeNumber(ReadAnswer(p, 2, false));
  if (last > kDirectoryEntries) last = kDirectoryEntries;
  PrintLine(p);
  Print(p, "-- Are you sure (y/n)? ");
  if (ReadAnswer(p, 1, true) == "Y") InitialiseDirectory(p, first, last);
  return DirectoryStep::Redraw;
}

}  // namespace

DirectoryStep EntryEditorPrompt(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::EntryEditor);
  // Reached from zippy dial after a failed entry, no page may have been shown yet.
  SetPageRange(st);
  ClearPromptArea(p);
  p.pf.screen.locate(21, 1);
  p.pf.screen.setCursorVisible(false);
  PrintLine(p, "Revise/add entry #:       | or...");
  WriteAt(p, 21, 39, "Enter:  M to change modem command");
  WriteAt(p, 22, 43, "+ / - to change long distance #s");
  WriteAt(p, 23, 47, "C to clear directory entries");
  WriteAt(p, 24, 47, "X to exit to dialing prompt");
  for (;;) {
    p.pf.screen.locate(21, 20);
    p.pf.screen.setCursorVisible(true);
    const std::string answer = ReadAnswer(p, 2, true);
    if (answer == "M" || answer == "+" || answer == "-") return ChangeDialingString(p, answer);
    if (answer == "C") return ClearEntries(p);
    if (answer == "X") return DirectoryStep::Redraw;
    const double value = NumericValue(answer);
    if (value >= st.FirstEntry && value <= st.LastEntry) {
      return EditEntry(p, answer, static_cast<int>(std::lround(value)));
    }
    Beep(p);
    WriteAt(p, 21, 20, std::string(answer.size(), ' '));
  }
}

}  // namespace zarnok
