#include "config/error_handler.h"

#include <functional>
#include <vector>

#include "core/base/console_text.h"
#include "core/base/scan_codes.h"
#include "core/base/status_line.h"
#include "platform/keyboard.h"

namespace zarnok {

namespace {

using C = Continuation;

// The transmit modes of the protocols besides XMODEM's.
bool IsProtocolLetter(const std::string& mode) {
  return mode.size() == 1 && std::string_view("ZYGCK").find(mode[0]) != std::string_view::npos;
}

// Alerts at the cursor, side by side.
void Alert(Program& p, std::string text) {
  p.st.StatusText = std::move(text);
  ShowAlert(p);
}

void PrintoutOffAlert(Program& p) {
  p.st.PrintoutOn = false;
  Alert(p, "PRINTOUT OFF");
  p.pf.channels.close(kAuxChannel);
}

bool IsStartupBeforeKeyFile(Place place) {
  return place == Place::LoadDefaultsOpen || place == Place::LoadDefaultsMarker ||
         place == Place::LoadDefaultsPairs || place == Place::DefaultsReinitialise;
}

// Which file and what the host said about it ("./qorvid.key: Read-only file system").
std::string DiskProblem(const PlatformError& e) {
  const std::string& detail = e.detail();
  if (detail.find(": ") != std::string::npos) return detail;
  return detail.empty() ? ErrorDescription(e.number()) : detail + ": " + ErrorDescription(e.number());
}

// The line under rule 18's prompt: the problem and the way out. The front of a long path gives
// way first, so the name and the reason stay.
std::string DiskProblemLine(const PlatformError& e) {
  constexpr std::string_view kWayOut = "  (Alt-X leaves)";
  std::string what = DiskProblem(e);
  const std::size_t room = BlankLine.size() - 4 - kWayOut.size();
  if (what.size() > room) what = "..." + what.substr(what.size() - (room - 3));
  return "*** " + what + std::string(kWayOut);
}

// Rule 18's message and its wait for a key, which is kept in InputLine. True when the key was
// Alt-X: a folder that stays unwritable would hold the program here for good, so Alt-X leaves.
bool CantReadWritePrompt(Program& p, const PlatformError& e) {
  Beep(p);
  EndOpenLine(p);
  PrintLine(p, "*** Can't read/write file in the default drive.");
  PrintLine(p, "Correct and hit any key to resume..");
  PrintLine(p, DiskProblemLine(e));
  p.st.InputLine = p.pf.keyboard.waitKey();
  if (p.st.InputLine != ExtendedKey(scan::kAltX)) return false;
  p.pf.diagnostics.noteForExit("zarnok: " + DiskProblem(e));
  return true;
}

// The port's name ("COM1:") from the open string, for the reason written after the end.
std::string PortName(const SharedState& st) {
  const std::string& s = st.ComOpenString;
  return s.size() >= 5 && s.compare(0, 3, "COM") == 0 && s[4] == ':' ? s.substr(0, 5) : std::string("the serial port");
}

[[noreturn]] void NoSerialPort(Program& p, const PlatformError& e) {
  std::string reason = "zarnok: " + PortName(p.st) + " cannot be opened";
  if (!e.detail().empty()) reason += ": " + e.detail();
  p.pf.diagnostics.noteForExit(std::move(reason));
  Beep(p);
  PrintLine(p);
  PrintLine(p, "*** This program requires that you have a serial port.");
  ReturnToDos(p, 1);
}

struct Rule {
  std::function<bool(int number, Place place, const SharedState& st)> matches;
  std::function<Continuation(Program& p, const PlatformError& e)> act;
};

const std::vector<Rule>& Rules() {
  static const std::vector<Rule> rules = {
      // 1. The defaults file cannot be opened at start-up: rebuilt without a word.
      {[](int, Place pl, const SharedState&) { return pl == Place::LoadDefaultsOpen; },
       [](Program&, const PlatformError&) { return C::StartupRebuildDefaults; }},
      // 2. Reading the name/value pairs failed: the file is re-initialised with the message.
      {[](int, Place pl, const SharedState&) { return pl == Place::LoadDefaultsPairs; },
       [](Program&, const PlatformError&) { return C::StartupReinitialiseDefaults; }},
      // 3. The printer width could not be set while applying the defaults: skipped.
      {[](int, Place pl, const SharedState&) { return pl == Place::ApplyDefaultsPrinterWidth; },
       [](Program&, const PlatformError&) { return C::AfterCall; }},
      // 4. The first opening of the serial port at start-up.
      {[](int, Place pl, const SharedState&) { return pl == Place::StartupSerialOpen; },
       [](Program& p, const PlatformError& e) -> Continuation {
         if (e.number() == err::kDeviceUnavailable) NoSerialPort(p, e);
         return C::StartupReinitialiseDefaults;
       }},
      // 5. Printer out of paper.
      {[](int n, Place, const SharedState&) { return n == err::kOutOfPaper; },
       [](Program& p, const PlatformError& e) {
         Beep(p);
         Alert(p, "CHECK PRINTER");
         p.st.PrintoutOn = false;
         return PlaceOf(e) == Place::PrintoutSwitchOn ? C::TerminalLoop : C::AfterCall;
       }},
      // 6. The serial port refused the values the defaults editor accepted (the editor says so
      // on row 22).
      {[](int, Place pl, const SharedState&) { return pl == Place::DefaultsEditorReopen; },
       [](Program& p, const PlatformError&) {
         p.st.ApplyPending = false;
         return C::DefaultsEditorDisplay;
       }},
      // 7. The serial port refused a directory entry's parameters (the directory says so on
      // row 20).
      {[](int n, Place pl, const SharedState&) { return pl == Place::DirectoryReopen && n == err::kBadFileName; },
       [](Program&, const PlatformError&) { return C::EntryEditorPrompt; }},
      // 8. A directory entry's strip codes give no character (row 20 says so).
      {[](int, Place pl, const SharedState&) { return pl == Place::DirectoryStrip; },
       [](Program&, const PlatformError&) { return C::EntryEditorPrompt; }},
      // 9. A device timeout: the printer's while printout is on, else the modem's.
      {[](int n, Place, const SharedState&) { return n == err::kDeviceTimeout; },
       [](Program& p, const PlatformError&) {
         Alert(p, "TIMEOUT");
         if (p.st.PrintoutOn) {
           PrintoutOffAlert(p);
           return C::AfterCall;
         }
         Alert(p, "CHECK MODEM");
         return C::TerminalLoop;
       }},
      // 10. A serial-port input/output error.
      {[](int n, Place, const SharedState&) { return n == err::kDeviceIoError; },
       [](Program& p, const PlatformError&) {
         Alert(p, "");
         if (p.st.ReceiveMode == "X") return C::XmodemReceiveWait;
         if (!p.st.ReceiveMode.empty()) return C::ProtocolReceiveWait;
         if (p.st.TransmitMode == "X") return C::XmodemSendStartWait;
         if (IsProtocolLetter(p.st.TransmitMode)) return C::ProtocolSendWait;
         return C::TerminalLoop;
       }},
      // 11. The serial receive buffer overflowed.
      {[](int n, Place, const SharedState&) { return n == err::kCommBufferOverflow; },
       [](Program& p, const PlatformError&) {
         p.pf.channels.print(kSerialChannel, std::string_view(&kXoff, 1));
         p.st.XoffSent = true;
         Alert(p, "OVERFLOW");
         if (p.st.PrintoutOn) PrintoutOffAlert(p);
         return C::TerminalLoop;
       }},
      // 12. The printer line buffer would grow past 255 characters.
      {[](int n, Place pl, const SharedState&) { return n == err::kTextTooLong && pl == Place::PrintBufferAppend; },
       [](Program& p, const PlatformError&) {
         Alert(p, "OVERFLOW--PRINTOUT OFF");
         p.st.PrintoutOn = false;
         p.pf.channels.close(kAuxChannel);
         return C::TerminalLoop;
       }},
      // 13. No file matches the pattern of a file list.
      {[](int, Place pl, const SharedState&) { return pl == Place::FileList; },
       [](Program& p, const PlatformError&) {
         Beep(p);
         PrintLine(p, "*** File(s) not found. Try again.");
         return C::AfterCall;
       }},
      // The disk is full while start-up writes its data files. (Rule 15 would go on at the screen
      // dump, and start-up would never get to the terminal.) Rule 18's message and wait; start-up
      // carries on with what it has in memory: the built-in settings, the keys loaded so far.
      {[](int n, Place pl, const SharedState&) {
         return n == err::kDiskFull && (pl == Place::RebuildDefaultsFile || pl == Place::StartupKeyFile);
       },
       [](Program& p, const PlatformError& e) {
         if (CantReadWritePrompt(p, e)) return C::LeaveProgram;
         return PlaceOf(e) == Place::StartupKeyFile ? C::StartupSerialPort : C::StartupKeyFile;
       }},
      // 14. The disk is full during an XMODEM receive (or one of the other protocols).
      {[](int n, Place, const SharedState& st) { return n == err::kDiskFull && !st.ReceiveMode.empty(); },
       [](Program& p, const PlatformError&) {
         Beep(p);
         PrintLine(p, "*** DISK IS FULL");
         return p.st.ReceiveMode == "X" ? C::XmodemReceiveCancel : C::ProtocolReceiveCancel;
       }},
      // 15. The disk is full otherwise.
      {[](int n, Place, const SharedState&) { return n == err::kDiskFull; },
       [](Program& p, const PlatformError&) {
         Beep(p);
         PrintLine(p);
         PrintLine(p, "===DISK IS FULL===");
         return p.st.CaptureActive ? C::EndOfReceive : C::ScreenDumpClosing;
       }},
      // 16. The screen-dump file cannot be opened (the dump says so at row 1).
      {[](int, Place pl, const SharedState&) { return pl == Place::ScreenDumpOpen; },
       [](Program&, const PlatformError&) { return C::ScreenDumpClosing; }},
      // 17. The file named at the file prompt cannot be opened.
      {[](int, Place pl, const SharedState&) { return pl == Place::FileSpecOpen; },
       [](Program& p, const PlatformError& e) {
         if (e.number() == err::kTooManyFiles) PrintLine(p, "*** Either too many files, or");
         Beep(p);
         PrintLine(p, "*** " + DiskErrorText(e.number()) + " Try again.");
         return C::FileSpecPrompt;
       }},
      // 18. Too many files, write-protected or not ready anywhere else.
      {[](int n, Place, const SharedState&) {
         return n == err::kTooManyFiles || n == err::kWriteProtected || n == err::kDiskNotReady;
       },
       [](Program& p, const PlatformError& e) {
         if (CantReadWritePrompt(p, e)) return C::LeaveProgram;
         return IsStartupBeforeKeyFile(PlaceOf(e)) ? C::StartupLoadDefaults : C::StartupKeyFile;
       }},
      // 19. No serial port.
      {[](int n, Place, const SharedState&) { return n == err::kDeviceUnavailable; },
       [](Program& p, const PlatformError& e) -> Continuation { NoSerialPort(p, e); }},
      // 20. Reading past the end of a viewed file: the viewer goes on with its next line.
      {[](int n, Place pl, const SharedState&) { return n == err::kInputPastEnd && pl == Place::ViewReadLine; },
       [](Program&, const PlatformError&) { return C::AfterCall; }},
      // 21. Anything else.
      {[](int, Place, const SharedState&) { return true; },
       [](Program& p, const PlatformError& e) {
         NonRecoverableError(p, e);
         return C::TerminalLoopReopenPort;
       }},
  };
  return rules;
}

}  // namespace

std::string DiskErrorText(int number) {
  switch (number) {
    case err::kBadFileNumber:
    case err::kBadFileName:
    case err::kTooManyFiles: return "Not a valid file name.";
    case err::kFileNotFound: return "File not found.";
    case err::kWriteProtected: return "Disk is write protected.";
    case err::kDiskNotReady: return "Check disk drive.";
    case err::kDiskMediaError: return "Disk media error.";
    default: return "";
  }
}

void ReturnToDos(Program& p, int exit_code) {
  PrintLine(p);
  PrintLine(p);
  PrintLine(p, "(returning to DOS)");
  SilentTone(p, 50);
  SilentTone(p, 1);
  p.pf.endProgram(exit_code);
}

void NonRecoverableError(Program& p, const PlatformError& error) {
  auto& st = p.st;
  p.pf.channels.closeAll();
  // Nothing can go on with its channel closed: printout, capture and transmission end here.
  st.PrintoutOn = false;
  st.CaptureActive = false;
  st.ReceiveMode.clear();
  st.TransmitActive = false;
  st.TransmitMode.clear();
  st.CaptureChannelFile.clear();
  st.CaptureChannelBorrower = CaptureBorrower::None;
  for (auto& b : st.CaptureBuffers) b.clear();
  st.CurrentBuffer = 1;
  st.FlushPending = false;
  Beep(p);
  st.StatusText = " Sorry, NON-RECOVERABLE ERROR " + NumberString(error.number()) + " at line" +
                  NumberString(error.place());
  ShowStatusMessage(p);
  std::string reason = "zarnok: NON-RECOVERABLE ERROR " + std::to_string(error.number()) + " at line " +
                       std::to_string(error.place()) + " (" + ErrorDescription(error.number()) + ")";
  if (!error.detail().empty()) reason += ": " + error.detail();
  p.pf.diagnostics.noteForExit(std::move(reason));
}

Continuation ErrorHandler(Program& p, const PlatformError& error) {
  auto& st = p.st;
  p.pf.diagnostics.logError(error);
  if (!st.ErrorTrapArmed || st.ErrorHandlerActive) throw FatalError{error};
  st.ErrorHandlerActive = true;
  Continuation next = Continuation::TerminalLoop;
  try {
    for (const Rule& rule : Rules()) {
      if (rule.matches(error.number(), PlaceOf(error), st)) {
        next = rule.act(p, error);
        break;
      }
    }
  } catch (const PlatformError& during) {
    st.ErrorHandlerActive = false;
    p.pf.diagnostics.logError(during);
    throw FatalError{during};
  } catch (...) {
    st.ErrorHandlerActive = false;
    throw;
  }
  st.ErrorHandlerActive = false;
  return next;
}

}  // namespace zarnok
