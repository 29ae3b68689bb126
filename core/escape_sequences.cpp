#include "core/escape_sequences.h"

namespace zarnok {

bool InterpretEscape(Program& p) {
  // The sequences are recognised and ended here; their effects are not carried out yet.
  const std::string& seq = p.st.EscSequence;
  return seq.empty() || seq.back() != '[';
}

}  // namespace zarnok
