#include "transfer/capture.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/status_line.h"
#include "transfer/xmodem.h"

namespace zarnok {

LoopStart StartOfReceive(Program& p) {
  auto& st = p.st;
  // An XMODEM receive replaces its file with one of 128-byte records and tells the remote
  // nothing: it starts in the protocol, which owns the errors of its start.
  if (st.ReceiveMode == "X") return XmodemReceive(p);
  if (st.MessagesOn) {
    PlaceScope place(Place::Capture);
    p.pf.channels.print(kSerialChannel, std::string("\a\r===READY TO RECEIVE===\r"));
  }
  st.StatusText = " Receiving " + st.LastReceiveSpec + "  (ALT-R to Terminate)";
  ShowStatusMessage(p);
  st.CaptureActive = true;
  // What is waiting already is the first text of the capture.
  return ReceiveFromLoop();
}

void EndOfReceive(Program& p) {
  auto& st = p.st;
  st.CaptureActive = false;
  st.ReceiveMode.clear();
  Beep(p);
  PrintLine(p);
  PrintLine(p, "===RECEIPT OF FILE " + st.CaptureFileName + " TERMINATED===");
  PrintLine(p);
  RestoreCaptureFile(p);
  RefreshLine25(p);
  if (st.MessagesOn) {
    p.pf.channels.print(kSerialChannel, std::string("\a\r===FILE RECEIVED===\r"));
  }
}

}  // namespace zarnok
