#include "transfer/delete_file.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/line_input.h"
#include "core/base/printer_channel.h"
#include "platform/keyboard.h"

namespace zarnok {

namespace {

constexpr int kLinesShown = 5;

void ShowFirstLines(Program& p) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::DeleteFile);
  for (int i = 0; i < kLinesShown; ++i) {
    if (!ch.eof(kAuxChannel)) PrintLine(p, ch.lineInput(kAuxChannel));
  }
}

// One typed character, shown and upper-cased; an extended key gives its first byte.
char AnswerKey(Program& p) {
  const std::string key = p.pf.keyboard.waitKey();
  const char c = key.empty() ? '\0' : key[0];
  p.pf.screen.write(c);
  PrintLine(p);
  p.st.InputLine.assign(1, c);
  UppercaseInput(p);
  return p.st.InputLine[0];
}

}  // namespace

void DeleteFile(Program& p, const std::string& file_name) {
  PrintLine(p, "***The first 5 lines are:");
  ShowFirstLines(p);
  Print(p, "***ARE YOU SURE (y/n)?");
  if (AnswerKey(p) == 'Y') {
    PlaceScope place(Place::DeleteFile);
    p.pf.channels.close(kAuxChannel);
    p.pf.channels.deleteFile(file_name);
    Beep(p);
    PrintLine(p, " (deleted)");
  } else {
    PrintLine(p, " (not deleted)");
  }
  PrintLine(p, kProceedMessage);
  RestorePrinterChannel(p);
}

}  // namespace zarnok
