// The places the error rules tell apart, and the points where work carries on after an error.
#pragma once

#include <optional>

#include "platform/error.h"

namespace zarnok {

// Where a failing operation was called. The numbers show in the non-recoverable error message.
enum class Place : int {
  None = 0,
  Startup = 1000,
  LoadDefaultsOpen = 1100,
  LoadDefaultsMarker = 1110,
  LoadDefaultsPairs = 1120,
  RebuildDefaultsFile = 1130,
  DefaultsReinitialise = 1140,
  WriteDefaultsFile = 1150,
  ApplyDefaults = 1160,
  ApplyDefaultsPrinterWidth = 1170,
  StartupKeyFile = 1200,
  StartupSerialOpen = 1300,
  StartupFormatCommand = 1310,
  StartupSerialReopen = 1320,
  TerminalLoop = 2000,
  TerminalLoopSend = 2010,
  TerminalLoopReceive = 2020,
  PrintBufferAppend = 2030,
  FlushPrintLine = 2040,
  CommandKeys = 3000,
  HangUp = 3010,
  PrintoutSwitchOn = 3020,
  PrintoutSwitchOff = 3030,
  SendBreak = 3040,
  ExitProgram = 3050,
  CommParameters = 4000,
  ReopenSerialPort = 4010,
  DefaultsEditorReopen = 4020,
  DefaultsEditorRestorePort = 4030,
  KeyDirectory = 4100,
  Capture = 5000,
  FileSpecOpen = 5100,
  FileList = 5110,
  Transmit = 5200,
  Xmodem = 5300,
  ProtocolTransfer = 5310,
  ViewReadLine = 5400,
  ViewFile = 5410,
  DeleteFile = 5420,
  ScreenDumpOpen = 5500,
  ScreenDump = 5510,
  DirectoryReopen = 6000,
  DirectoryStrip = 6010,
  Dialing = 6100,
  DirectoryFile = 6110,
  EntryEditor = 6120,
  Redial = 6200,
  ElapsedTime = 6210,
  ZippyDial = 6300,
};

// Marks the place for the operations called while it lives.
class PlaceScope {
 public:
  explicit PlaceScope(Place place) : saved_(CurrentErrorPlace()) { SetCurrentErrorPlace(static_cast<int>(place)); }
  ~PlaceScope() { SetCurrentErrorPlace(saved_); }
  PlaceScope(const PlaceScope&) = delete;
  PlaceScope& operator=(const PlaceScope&) = delete;

 private:
  int saved_;
};

inline Place PlaceOf(const PlatformError& e) { return static_cast<Place>(e.place()); }

// Where work carries on after the error handler has acted.
enum class Continuation {
  None,                         // no error
  AfterCall,                    // the failing step is abandoned; its caller carries on after it
  TerminalLoop,                 // the top of the terminal loop
  TerminalLoopReopenPort,       // the serial port is opened again, then the terminal loop
  Reinitialise,                 // start-up from its re-initialisation
  StartupLoadDefaults,          // start-up at the opening of the defaults file
  StartupRebuildDefaults,       // the defaults file is rebuilt silently, start-up goes on
  StartupReinitialiseDefaults,  // "*** Re-initializing Default File ***", rebuild, start-up goes on
  StartupKeyFile,               // clear the screen, start-up from the loading of the function keys
  StartupSerialPort,            // clear the screen, start-up from the opening of the serial port
  EndOfReceive,                 // the receive ends (its buffered text is dropped)
  ScreenDumpClosing,            // the closing step of the screen dump
  FileSpecPrompt,               // the file prompt, shown again
  XmodemReceiveWait,            // the XMODEM receive's wait for the next block
  XmodemReceiveCancel,          // the XMODEM receive's cancel step
  XmodemSendStartWait,          // the XMODEM send's wait for the receiver's start
  ProtocolReceiveWait,          // a ZMODEM, YMODEM or XMODEM-CRC/1K receive, going on after a line fault
  ProtocolReceiveCancel,        // such a receive's cancel step
  ProtocolSendWait,             // such a send, going on after a line fault
  DefaultsEditorDisplay,        // the defaults editor's value display
  EntryEditorPrompt,            // the directory entry editor's prompt
  LeaveProgram,                 // the user chose to leave at a disk error: the program ends
};

// Thrown by the error handling to carry on at a named point; caught there.
struct Resume {
  Continuation target;
  std::optional<PlatformError> error = std::nullopt;  // the error whose rule named the point
};

// Thrown when an error happens while the handler itself is at work, or before it is armed:
// the program ends with the platform's own report.
struct FatalError {
  PlatformError error;
};

}  // namespace zarnok
