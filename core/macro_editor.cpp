#include "core/macro_editor.h"

namespace zarnok {

LoopStart ResumeMacroEditor(Program& p) {
  // The editor cannot be opened yet; should the flag be set, the terminal simply goes on.
  p.st.MacroEditActive = false;
  return BackToLoopTop();
}

}  // namespace zarnok
