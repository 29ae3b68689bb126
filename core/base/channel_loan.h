// The capture channel lent to a screen's data file: the dialing directory, the function-key
// file, the defaults file and the screen dump write on channel 2 while a capture may be running
// in it. A loan takes the channel, records who holds it (CaptureChannelBorrower), and gives it
// back: on the screen's own way out, or, when an error unwinds the screen, at the point where
// work carries on (ReclaimBorrowedChannels, the screen dump's closing step), which reads the
// borrower from the record.
#pragma once

#include "core/base/program.h"

namespace zarnok {

// Takes the channel for `borrower`. A running capture writes what it holds behind XOFF and
// hands its file over (CloseCaptureFile); otherwise whatever is on the channel is closed. The
// screen dump holds the remote that way whether or not a capture runs. A channel lent already
// changes borrower.
void LendCaptureChannel(Program& p, CaptureBorrower borrower);

// Gives back the loan recorded: what the borrower has open on the channel is closed, and a loan
// that held the remote restores the capture file (RestoreCaptureFile: reopened for appending
// while a capture runs, then XON). Does nothing when the channel is not lent. True when the
// capture file was restored.
bool GiveBackCaptureChannel(Program& p);

// A screen's loan for as long as the screen runs: it gives back what is lent when the screen's
// scope ends. While an error unwinds the screen it does nothing: the loan stays recorded for the
// point where work carries on.
class CaptureChannelLoan {
 public:
  explicit CaptureChannelLoan(Program& p);  // nothing lent yet: lend() when the file is needed
  CaptureChannelLoan(Program& p, CaptureBorrower borrower);
  ~CaptureChannelLoan() noexcept(false);
  CaptureChannelLoan(const CaptureChannelLoan&) = delete;
  CaptureChannelLoan& operator=(const CaptureChannelLoan&) = delete;

  // LendCaptureChannel, unless the channel is lent already.
  void lend(CaptureBorrower borrower);
  void giveBack() { GiveBackCaptureChannel(p_); }
  bool lent() const { return p_.st.CaptureChannelBorrower != CaptureBorrower::None; }

 private:
  Program& p_;
  int unwinding_at_start_;
};

}  // namespace zarnok
