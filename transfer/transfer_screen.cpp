/*
 * Shows a running transfer to the user by turning the engine's reports into row 25 and printed
 * lines. The start of a file sets the name, counts and clock that every redraw uses, and its end
 * clears the name again. Closing the batch gives row 25 back if it was ever drawn.
 */
#include "transfer/transfer_screen.h"

#include "core/base/console_text.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"
#include "transfer/transfer_status.h"

namespace zarnok {

namespace {

constexpr Nanos kRedrawEvery = kNanosPerSecond / 4;
constexpr int kAltR = 19;
constexpr int kAltT = 20;

}  // namespace

TransferScreen::TransferScreen(Program& p, Protocol protocol, bool receiving)
    : p_(p), protocol_(protocol), receiving_(receiving) {}

void TransferScreen::draw() {
  p_.st.StatusText = TransferStatusText(ProtocolName(protocol_), name_, bytes_, total_, start_, p_.pf.clock.now() - began_);
  ShowStatusMessage(p_);
  drawn_ = p_.pf.clock.now();
  shown_ = true;
}

void TransferScreen::fileBegins(std::string_view name, std::optional<std::uint64_t> total, std::uint64_t start) {
  name_ = std::string(name);
  total_ = total;
  start_ = bytes_ = start;
  began_ = p_.pf.clock.now();
  draw();
}

void TransferScreen::progress(std::uint64_t bytes) {
  bytes_ = bytes;
  if (p_.pf.clock.now() - drawn_ >= kRedrawEvery) draw();
}

void TransferScreen::fileEnds(const FileResult& result) {
  // An empty name means no file has begun, as a file can end without a start; then only its line
  // is printed. Otherwise the row is drawn once more, as progress may have held back the last
  // count.
  if (!name_.empty()) {
    bytes_ = result.size;
    draw();
  }
  PrintLine(p_, FileEndLine(receiving_, result));
  name_.clear();
}

void TransferScreen::note(std::string_view text) { PrintLine(p_, "***" + std::string(text)); }

bool TransferScreen::cancelRequested() {
  const int scan = ScanCodeOf(p_.pf.keyboard.poll());
  return scan == kAltR || scan == kAltT;
}

void TransferScreen::finish(const TransferOutcome& outcome) {
  for (const std::string& line : BatchEndLines(ProtocolName(protocol_), receiving_, outcome)) PrintLine(p_, line);
  if (shown_) RefreshLine25(p_);
}

}  // namespace zarnok
