// Small conveniences for writing to the terminal area the way every command does.
#pragma once

#include <string>
#include <string_view>

#include "core/base/program.h"

namespace zarnok {

// Writes text at the cursor.
void Print(Program& p, std::string_view text);
// Writes text followed by a line end (a line end alone moves to column 1 of the next row).
void PrintLine(Program& p, std::string_view text = {});
void Beep(Program& p);
// Ends the line the cursor is on, if anything stands on it, so that what follows starts a line
// of its own (not, for instance, beside the title box's corner).
void EndOpenLine(Program& p);

// Colours: normal (ForegroundColor on BackgroundColor), reverse (BackgroundColor on
// ForegroundColor) and the alert colours (HighlightColor on BackgroundColor).
void SetNormalColors(Program& p);
void SetReverseColors(Program& p);
void SetAlertColors(Program& p);

// A control character (code 0-31) the way typed answers show it: the character with its code
// plus 64 ("A" for code 1) in the alert colours, then the normal colours again.
void PrintControlMark(Program& p, char c);

void SaveCursor(Program& p);     // into SavedRow, SavedCol
void RestoreCursor(Program& p);  // from SavedRow, SavedCol

// A pause of n clock ticks: a silent tone of n ticks followed by a silent tone of 1 tick.
void Pause(Program& p, double ticks);
// A silent tone of n ticks (waits for earlier tones, then returns at once).
void SilentTone(Program& p, double ticks);

// A number as the console writes it: a space or minus sign, the digits, a space (" 7 ").
std::string NumberText(long value);
// A number as it is joined into a text: a space or minus sign, then the digits (" 7").
std::string NumberString(long value);
// The numeric value at the start of a text: leading spaces skipped, an optional sign, digits,
// a decimal point and more digits, an exponent; reading stops at the first character that cannot
// continue a number; no number gives 0.
double NumericValue(std::string_view text);
// The same taken to the nearest whole number and kept within -32768..32767.
int WholeNumber(std::string_view text);

// A row of the program's 40-column boxes: a border (left corner, 38 fill characters, right
// corner), or a text padded to 38 columns between two bars.
std::string BoxBorder(char left, char fill, char right);
std::string BoxLine(std::string_view text);

// Appends to a text value that may hold at most 255 characters; raises 15 when it would grow past.
void AppendText(std::string& text, std::string_view more);

}  // namespace zarnok
