// The dialing-directory screen (Alt-D): one page of 15 entries under the dialing strings, and
// the prompt that dials an entry or a typed number, pages, opens the entry editor or leaves.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/base/program.h"
#include "dialing/directory_record.h"

namespace zarnok {

// What the directory screen does next.
enum class DirectoryStep {
  Redraw,        // draw the page and ask at the dial prompt
  EditorPrompt,  // the entry editor's prompt
  Done,          // back to the terminal (the directory file is closed)
};

// Alt-D: the directory file borrows the capture channel, then the page last shown.
void ShowDirectory(Program& p);

// Runs directory work that starts with `first` and goes on with the steps it leads to. It is the
// point where the entry editor's prompt carries on when an entry's line settings fail to dial.
// When work carries on elsewhere, the directory file is closed and a capture gets its file back.
void RunDirectoryScreen(Program& p, const std::function<DirectoryStep()>& first);

// The page shown: entries 15 x page - 14 to 15 x page. A page of 0 (the directory not yet shown)
// counts as page 1.
void SetPageRange(SharedState& st);
// The screen row of entry n's line on the page shown.
int EntryLineRow(const SharedState& st, int n);
// The 79 columns of entry n's line.
std::string EntryLine(int n, const DirectoryRecord& e);

// Small screen helpers the directory's dialogues share.
void WriteAt(Program& p, int row, int col, std::string_view text);
// An answer read with ReadInputLine of at most `max_length` characters, upper-cased when asked.
std::string ReadAnswer(Program& p, int max_length, bool upper_case);

}  // namespace zarnok
