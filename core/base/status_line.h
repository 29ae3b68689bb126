// Row 25 and the other small screen routines every command uses.
#pragma once

#include "core/base/program.h"

namespace zarnok {

inline constexpr std::string_view kHelpLineText =
    "Fn-E=Cont. Print Alt-T=Tran R=Recv D=Dial E=Echo M=Mesg X=Exit <Home>=Help";

// StatusText (cut to 78 characters) on row 25 behind the arrow, in reverse colours; column 80
// is not touched; the cursor goes back where it was.
void ShowStatusMessage(Program& p);
// "<<" StatusText ">>" in the alert colours at the cursor, no line end.
void ShowAlert(Program& p);
// The key summary on row 25 (or a blank row with the help line off); the cursor then goes to
// SavedRow, SavedCol, which the caller must have saved.
void DrawHelpLine(Program& p);
// Row 25 again after something may have overwritten it: the macro line when any macro is set,
// else the key summary. The cursor stays where it was.
void RefreshLine25(Program& p);
// Removes the character left of the cursor.
void EraseLastChar(Program& p);

}  // namespace zarnok
