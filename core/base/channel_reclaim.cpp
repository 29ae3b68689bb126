#include "core/base/channel_reclaim.h"

#include "core/base/capture_channel.h"
#include "core/base/channel_loan.h"
#include "core/base/error_places.h"
#include "core/base/printer_channel.h"

namespace zarnok {

namespace {

// A text capture whose file is not on its channel: a give-back or a reopen failed on the way.
bool CaptureLostItsFile(Program& p) {
  const auto& st = p.st;
  return st.CaptureActive && st.ReceiveMode != "X" && !p.pf.channels.isOpen(kCaptureChannel);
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
  GiveBackCaptureChannel(p);
  if (CaptureLostItsFile(p)) RestoreCaptureFile(p);
  if (AuxChannelBorrowed(p)) RestorePrinterChannel(p);
}

}  // namespace zarnok
