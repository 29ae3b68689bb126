#include <array>
#include <string_view>

#include "core/base/console_text.h"
#include "core/command_keys.h"

namespace zarnok {

namespace {

constexpr std::array<std::string_view, 18> kHelpLines = {
    " Fn-P  = Print Screen Contents",       " Fn-E  = Continuous Printout",
    " Alt-R = Receive a File",              " Alt-T = Transmit a File",
    " Alt-H = Hang-up",                     " Tran/Recv: XMODEM '=x'",
    " Tran/Recv: Binary '=b'",              " Alt-D = Dialing Directory",
    " Alt-Q = Redial Last Number",          " Alt-K = Set/Clear Fn Keys (Alt-J)",
    " Alt-E = Echo Toggle  Alt-M = Message", " Alt-S = Screendump   Alt-C = Clearsc",
    " Alt-F = Set Program Defaults",        " Alt-L = Change Logged Drive",
    " Alt-W = Set Margin Width Alarm",      " Alt-U = Elasped Time",
    " Alt-Z = Zippy Dial Alt-X=Exit to DOS", " Ctl-End = Send Break Signal",
};

}  // namespace

void ShowCommandSummary(Program& p) {
  auto& screen = p.pf.screen;
  auto row = [&](int r, const std::string& text) {
    screen.locate(r, 39);
    screen.write(text);
  };
  row(1, BoxBorder('\xD5', '\xCD', '\xB8'));
  row(2, BoxLine(" === ZARNOK 1.1C COMMAND SUMMARY === "));
  row(3, BoxBorder('\xC3', '\xC4', '\xB4'));
  for (size_t i = 0; i < kHelpLines.size(); ++i) row(4 + static_cast<int>(i), BoxLine(kHelpLines[i]));
  row(22, BoxLine(""));
  row(23, BoxLine(""));
  row(24, BoxBorder('\xC0', '\xCD', '\xD9'));
  RestoreCursor(p);
}

}  // namespace zarnok
