#include "transfer/screen_dump.h"

#include <string>

#include "config/error_handler.h"
#include "core/base/error_places.h"
#include "core/base/console_text.h"
#include "core/base/status_line.h"
#include "transfer/capture.h"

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
  CloseCaptureFile(p);
  OpenCaptureFile(p, st.ScreenDumpFile, Place::ScreenDumpOpen);
  st.StatusText = " Appending to " + st.ScreenDumpFile + " at " + p.pf.clock.timeOfDay();
  ShowStatusMessage(p);
  for (int row = 1; row <= kDumpRows; ++row) ch.printLine(kCaptureChannel, ScreenRow(p, row));
  ch.printLine(kCaptureChannel, Trailer(p));
  ch.close(kCaptureChannel);
}

}  // namespace

void ScreenDump(Program& p) {
  PlaceScope place(Place::ScreenDump);
  bool closing = false;
  RunAsContinuationPoint(p, Continuation::ScreenDumpClosing, [&] {
    // After an error the dump carries on at its closing step, never again from the start.
    if (!closing) {
      closing = true;
      AppendScreenToFile(p);
    }
    FinishScreenDump(p);
  });
}

void FinishScreenDump(Program& p) {
  PlaceScope place(Place::ScreenDump);
  p.pf.sound.tone(kEndToneHz, kToneTicks);
  Beep(p);
  RestoreCaptureFile(p);
  RefreshLine25(p);
  ReleaseXoff(p);
  // RefreshLine25 noted the cursor, which the dump itself never moves.
  RestoreCursor(p);
}

}  // namespace zarnok
