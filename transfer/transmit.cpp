#include "transfer/transmit.h"

namespace zarnok {

LoopStart ContinueTransmission(Program& p) {
  // Transmissions cannot be started yet; should the flag be set, the terminal simply goes on.
  p.st.TransmitActive = false;
  return BackToLoopTop();
}

}  // namespace zarnok
