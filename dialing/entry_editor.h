// The directory entry editor, in the prompt area under the page: revise an entry of the page
// field by field, change the modem dialing command or a long-distance number, clear a range.
#pragma once

#include "core/base/program.h"
#include "dialing/directory_screen.h"

namespace zarnok {

// The editor's prompt ("Revise/add entry #:"), with the directory file open. Every way out leads
// to the directory redraw, which reads the page and the dialing strings again.
DirectoryStep EntryEditorPrompt(Program& p);

}  // namespace zarnok
