#include "core/ibm3101.h"

namespace zarnok {

void Ibm3101ShowChunk(Program& p, std::string_view chunk) {
  // Until the 3101 cursor codes are emulated, the chunk is shown as it comes.
  p.pf.screen.write(chunk);
}

}  // namespace zarnok
