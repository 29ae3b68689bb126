#include "transfer/xmodem.h"

#include "core/console_text.h"

namespace zarnok {

namespace {

// XMODEM is not part of this build yet: the user is told, and nothing has been touched.
LoopStart NotAvailable(Program& p) {
  Beep(p);
  PrintLine(p, "*** XMODEM transfers are not available yet.");
  PrintLine(p, kProceedMessage);
  return BackToLoopTop();
}

}  // namespace

LoopStart XmodemReceive(Program& p) {
  p.st.ReceiveMode.clear();
  return NotAvailable(p);
}

LoopStart XmodemSend(Program& p) {
  p.st.TransmitMode.clear();
  return NotAvailable(p);
}

}  // namespace zarnok
