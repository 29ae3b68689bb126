#include "core/base/printer_channel.h"

namespace zarnok {

void RestorePrinterChannel(Program& p) {
  auto& ch = p.pf.channels;
  ch.close(kAuxChannel);
  // One channel cannot hold both: a running transmission keeps its file, and continuous
  // printout gets the printer back when the transmission ends.
  if (p.st.TransmitActive) {
    ch.openRandom(kAuxChannel, p.st.TransmitFileName, 128);
  } else if (p.st.PrintoutOn) {
    ch.openPrinter(kAuxChannel, p.st.PrintPort);
  }
}

}  // namespace zarnok
