// The scan codes of the PC's extended keys that the program acts on (a key text of 0 and the
// code), and the forty function-key texts they reach.
#pragma once

namespace zarnok::scan {

inline constexpr int kShiftTab = 15;
inline constexpr int kAltQ = 16;
inline constexpr int kAltW = 17;
inline constexpr int kAltE = 18;
inline constexpr int kAltR = 19;
inline constexpr int kAltT = 20;
inline constexpr int kAltY = 21;
inline constexpr int kAltU = 22;
inline constexpr int kAltI = 23;
inline constexpr int kAltO = 24;
inline constexpr int kAltP = 25;
inline constexpr int kAltS = 31;
inline constexpr int kAltD = 32;
inline constexpr int kAltF = 33;
inline constexpr int kAltH = 35;
inline constexpr int kAltJ = 36;
inline constexpr int kAltK = 37;
inline constexpr int kAltL = 38;
inline constexpr int kAltZ = 44;
inline constexpr int kAltX = 45;
inline constexpr int kAltC = 46;
inline constexpr int kAltV = 47;
inline constexpr int kAltM = 50;
inline constexpr int kF1 = 59;  // to F10 = 68
inline constexpr int kHome = 71;
inline constexpr int kPgUp = 73;
inline constexpr int kLeft = 75;
inline constexpr int kRight = 77;
inline constexpr int kDown = 80;
inline constexpr int kPgDn = 81;
inline constexpr int kShiftF1 = 84;  // to Shift-F10 = 93
inline constexpr int kCtrlF1 = 94;   // to Ctrl-F10 = 103
inline constexpr int kAltF1 = 104;   // to Alt-F10 = 113
inline constexpr int kCtrlPrtSc = 114;
inline constexpr int kCtrlEnd = 117;
inline constexpr int kCtrlHome = 119;
inline constexpr int kAlt1 = 120;  // to Alt-9 = 128, then Alt-0 = 129
inline constexpr int kAlt0 = 129;
inline constexpr int kAltEquals = 131;
inline constexpr int kCtrlPgUp = 132;

}  // namespace zarnok::scan

namespace zarnok {

// The number (1-40) of the function-key text a scan code sends: F1-F10 send texts 1-10,
// Alt-F1-F10 11-20, Shift-F1-F10 21-30 and Ctrl-F1-F10 31-40; 0 for any other key.
constexpr int FunctionKeyNumber(int sc) {
  if (sc >= scan::kF1 && sc < scan::kF1 + 10) return sc - scan::kF1 + 1;
  if (sc >= scan::kAltF1 && sc < scan::kAltF1 + 10) return sc - scan::kAltF1 + 11;
  if (sc >= scan::kShiftF1 && sc < scan::kCtrlF1 + 10) return sc - scan::kShiftF1 + 21;
  return 0;
}

}  // namespace zarnok
