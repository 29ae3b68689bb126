#include "transfer/screen_dump.h"

#include <string>

#include "core/base/capture_channel.h"
#include "core/base/channel_loan.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/status_line.h"

namespace zarnok {

namespace {

constexpr double kStartToneHz = 440;
constexpr double kEndToneHz = 660;
constexpr double kToneTicks = 2;
constexpr int kDumpRows = 24;  // row 25, the status line, is not saved
constexpr int kDumpCols = 79;  // nor is column 80

// One row as the screen shows it, read back cell by cell.
std::string ScreenRow(Program& p, int row) {
  std::string text;
  text.reserve(kDumpCols);
  for (int col = 1; col <= kDumpCols; ++col) text.push_back(static_cast<char>(p.pf.screen.charAt(row, col)));
  return text;
}

// Hyphens, the heading with the date and time, equals signs: written as one line.
std::string Trailer(Program& p) {
  return std::string(kDumpCols, '-') + "\r\n===PELLUX SCREENDUMP - " + p.pf.clock.date() + " at " +
         p.pf.clock.timeOfDay() + "===\r\n" + std::string(kDumpCols, '=');
}

void AppendScreenToFile(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  p.pf.sound.tone(kStartToneHz, kToneTicks);
  LendCaptureChannel(p, CaptureBorrower::ScreenDump);
  {
    PlaceScope place(Place::ScreenDumpOpen);
    ch.openAppend(kCaptureChannel, st.ScreenDumpFile);
  }
  st.StatusText = " Appending to " + st.ScreenDumpFile + " at " + p.pf.clock.timeOfDay();
  ShowStatusMessage(p);
  for (int row = 1; row <= kDumpRows; ++row) ch.printLine(kCaptureChannel, ScreenRow(p, row));
  ch.printLine(kCaptureChannel, Trailer(p));
  ch.close(kCaptureChannel);
}

// The dump file could not be opened: said at row 1, column 40, in the alert colours.
void ShowCannotOpen(Program& p) {
  p.pf.screen.locate(1, 40);
  SetAlertColors(p);
  Print(p, "***CAN'T OPEN " + p.st.ScreenDumpFile + "***");
  SetNormalColors(p);
  RestoreCursor(p);
}

}  // namespace

void ScreenDump(Program& p) {
  PlaceScope place(Place::ScreenDump);
  RunAsContinuationPoint(p, Continuation::ScreenDumpClosing, [&](const Resumption& resumed) {
    // After an error the dump carries on at its closing step, never again from the start.
    if (resumed.first()) AppendScreenToFile(p);
    if (resumed.after(Place::ScreenDumpOpen)) ShowCannotOpen(p);
    FinishScreenDump(p);
  });
}

void FinishScreenDump(Program& p) {
  PlaceScope place(Place::ScreenDump);
  p.pf.sound.tone(kEndToneHz, kToneTicks);
  Beep(p);
  // Whoever had the channel (the dump, a screen whose error carried on here, a capture whose last
  // write failed), the step ends with the capture file restored and the remote released.
  if (!GiveBackCaptureChannel(p)) RestoreCaptureFile(p);
  RefreshLine25(p);
  ReleaseXoff(p);
  // RefreshLine25 noted the cursor, which the dump itself never moves.
  RestoreCursor(p);
}

}  // namespace zarnok
