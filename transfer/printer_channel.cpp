#include "transfer/printer_channel.h"

namespace zarnok {

void RestorePrinterChannel(Program& p) {
  auto& ch = p.pf.channels;
  ch.close(kAuxChannel);
  if (p.st.PrintoutOn) {
    ch.openPrinter(kAuxChannel, p.st.PrintPort);
  } else if (p.st.TransmitActive) {
    ch.openRandom(kAuxChannel, p.st.TransmitFileName, 128);
  }
}

}  // namespace zarnok
