#include "transfer/channel_reclaim.h"

#include "core/base/error_places.h"
#include "transfer/capture.h"
#include "core/base/printer_channel.h"

namespace zarnok {

namespace {

// Something other than the capture file is on the capture channel, or a text capture has lost
// its file. An XMODEM receive keeps its own file there.
bool CaptureChannelBorrowed(Program& p) {
  const auto& st = p.st;
  if (st.ReceiveMode == "X") return false;
  const bool open = p.pf.channels.isOpen(kCaptureChannel);
  return open ? st.CaptureChannelFile.empty() : st.CaptureActive;
}

// The printer's channel holds neither the printer nor a running transmission's file, or one of
// them should be there and is not. A printer left open with printout off (out of paper) stays.
bool AuxChannelBorrowed(Program& p) {
  const auto& st = p.st;
  auto& ch = p.pf.channels;
  if (!ch.isOpen(kAuxChannel)) return st.PrintoutOn || st.TransmitActive;
  const std::string name = ch.name(kAuxChannel);
  if (st.TransmitActive) return name != st.TransmitFileName;  // it keeps the channel over printout
  return name != st.PrintPort;
}

}  // namespace

void ReclaimBorrowedChannels(Program& p) {
  PlaceScope place(Place::Capture);
  if (CaptureChannelBorrowed(p)) {
    p.pf.channels.close(kCaptureChannel);
    RestoreCaptureFile(p);
  }
  if (AuxChannelBorrowed(p)) RestorePrinterChannel(p);
}

}  // namespace zarnok
