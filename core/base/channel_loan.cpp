#include "core/base/channel_loan.h"

#include <exception>

#include "core/base/capture_channel.h"

namespace zarnok {

namespace {

// A loan holds the remote while a capture lends its file; the screen dump's always does.
bool HoldsRemote(const SharedState& st, CaptureBorrower borrower) {
  return borrower == CaptureBorrower::ScreenDump || st.CaptureActive;
}

}  // namespace

void LendCaptureChannel(Program& p, CaptureBorrower borrower) {
  auto& st = p.st;
  if (st.CaptureChannelBorrower == CaptureBorrower::None && HoldsRemote(st, borrower)) {
    CloseCaptureFile(p);
  } else {
    p.pf.channels.close(kCaptureChannel);
  }
  st.CaptureChannelBorrower = borrower;
}

bool GiveBackCaptureChannel(Program& p) {
  const CaptureBorrower borrower = p.st.CaptureChannelBorrower;
  if (borrower == CaptureBorrower::None) return false;
  p.pf.channels.close(kCaptureChannel);
  const bool restore = HoldsRemote(p.st, borrower);
  if (restore) RestoreCaptureFile(p);
  // Recorded until here: a give-back that fails is tried again where work carries on.
  p.st.CaptureChannelBorrower = CaptureBorrower::None;
  return restore;
}

CaptureChannelLoan::CaptureChannelLoan(Program& p) : p_(p), unwinding_at_start_(std::uncaught_exceptions()) {}

CaptureChannelLoan::CaptureChannelLoan(Program& p, CaptureBorrower borrower) : CaptureChannelLoan(p) {
  lend(borrower);
}

CaptureChannelLoan::~CaptureChannelLoan() noexcept(false) {
  if (std::uncaught_exceptions() > unwinding_at_start_) return;
  GiveBackCaptureChannel(p_);
}

void CaptureChannelLoan::lend(CaptureBorrower borrower) {
  if (!lent()) LendCaptureChannel(p_, borrower);
}

}  // namespace zarnok
