// Start-up: the credits screen, the re-initialisation, the title box, the function keys and
// the serial port, then the terminal loop. Also the outer driver that carries work on after
// errors at the points the error rules name.
#include "core/startup.h"

#include <string>

#include "config/comm_parameters.h"
#include "config/defaults.h"
#include "config/error_handler.h"
#include "config/key_file.h"
#include "core/base/channel_reclaim.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/program.h"
#include "core/base/status_line.h"
#include "core/display/displays.h"
#include "core/terminal_loop.h"
#include "transfer/capture.h"
#include "transfer/screen_dump.h"

namespace zarnok {

namespace {

constexpr int kKeyWaitTicks = 2000;

void WriteAt(Program& p, int row, int col, std::string_view text) {
  p.pf.screen.locate(row, col);
  p.pf.screen.write(text);
}

// Rows 21-22 of the first screen: how received text will be read.
void ShowDisplayMode(Program& p) {
  const bool a_line_asks = LineAsksForAnsi(p.pf.serial.device(1)) || LineAsksForAnsi(p.pf.serial.device(2));
  if (p.st.AnsiOn) {
    WriteAt(p, 21, 1, "         Display mode: ANSI, as today's bulletin boards send it (--ansi).");
  } else if (p.st.PcJrOn) {
    WriteAt(p, 21, 1, "         Display mode: the PC Jr's escape sequences (--pcjr).");
  } else if (a_line_asks) {
    WriteAt(p, 21, 1, "         Display mode: ANSI while the port is the built-in modem, the PC Jr's");
    WriteAt(p, 22, 1, "         escape sequences on any other line (--ansi or --pcjr for one always).");
  } else {
    WriteAt(p, 21, 1, "         Display mode: the PC Jr's escape sequences (--ansi for ANSI boards).");
  }
}

// The first screen: who made it and what stands behind the ports.
void ShowCredits(Program& p) {
  auto& screen = p.pf.screen;
  screen.setColors(14, 1);
  screen.clear();
  WriteAt(p, 1, 1, std::string(23, ' ') + "** ZARNOK   Version 1.1C **");
  WriteAt(p, 3, 1, std::string(9, ' ') + "The Only Available Communications Program for the PC Jr.");
  WriteAt(p, 5, 1, "         Bulletin boards, modems and serial devices, from a Linux terminal.");
  screen.setColors(14, 4);
  WriteAt(p, 6, 27, "   Linux edition of 2026    ");
  WriteAt(p, 7, 27, "  Free to copy and to share ");
  screen.setColors(14, 1);
  WriteAt(p, 9, 1, "         COM1: is " + p.pf.serial.device(1).describe());
  WriteAt(p, 10, 1, "         COM2: is " + p.pf.serial.device(2).describe());
  for (int port : {1, 2}) {
    const std::string hint = p.pf.serial.device(port).dialHint();
    if (hint.empty()) continue;
    WriteAt(p, 11, 1, "         To dial, type " + hint + " and Enter in the terminal.");
    break;
  }
  WriteAt(p, 12, 1, "         The settings, the dialing directory and the function keys are kept");
  WriteAt(p, 13, 1, "         in qorvid.def, qorvid.dir and qorvid.key in this folder.");
  WriteAt(p, 15, 1, "         Press Home in the terminal for the command summary;");
  WriteAt(p, 16, 1, "         Alt-X leaves the program.");
  WriteAt(p, 18, 1, "         zarnok --help lists the command-line options and shows how the");
  WriteAt(p, 19, 1, "         PC's Alt, Ctrl and function keys are typed on this terminal.");
  ShowDisplayMode(p);
  screen.locate(23, 1);
}

// Steps 4-7: everything closed, the trap armed, the state back to its initial values.
void Reinitialise(Program& p) {
  p.pf.channels.closeAll();
  p.st.ErrorTrapArmed = true;
  p.st.ErrorHandlerActive = false;
  ResetCaptureBuffers(p);
  ResetSharedState(p.st);
}

// Step 9: a key, which is thrown away, or 2000 clock ticks (about 110 seconds: the PC polled
// 2000 times, a tick apart). The wait blocks until one or the other, so the screen costs
// nothing while it waits.
void WaitForAnyKey(Program& p) {
  auto& screen = p.pf.screen;
  screen.locate(25, 1);
  screen.write("Hit any key to continue ...");
  screen.setCursorVisible(false);
  const Nanos deadline = p.pf.clock.now() + TicksToNanos(kKeyWaitTicks);
  while (p.pf.keyboard.poll().empty()) {
    if (p.pf.events.waitUntil(deadline, Wake::Key) == Wake::None) return;
  }
}

// Steps 10-11: the colours of terminal work and the title box.
void ShowTitle(Program& p) {
  auto& st = p.st;
  auto& screen = p.pf.screen;
  st.BaseBackground = st.BackgroundColor;
  st.BaseForeground = st.ForegroundColor;
  st.SgrBright = 0;
  st.SgrBlink = 0;
  st.EscCollecting = false;
  st.EscSequence.clear();

  SetNormalColors(p);
  screen.clear();
  screen.locate(1, 39);
  SetReverseColors(p);
  screen.write(std::string(5, ' ') + "   FOR THE IBM PC JR. ONLY     " + std::string(4, ' '));
  SetNormalColors(p);

  int row = 3;
  auto box_row = [&](const std::string& text) { WriteAt(p, row++, 39, text); };
  auto framed = [&](std::string_view text) { box_row(BoxLine(text)); };
  box_row(BoxBorder('\xD5', '\xCD', '\xB8'));
  for (std::string_view line : {"     =====   ZARNOK 1.1C   =====", "         COLOR/MUSIC/WINDOWS",
                                "      Communications Program for", "            The IBM PC Jr."}) {
    framed(line);
  }
  box_row(BoxBorder(kBoxBar, '\xC4', kBoxBar));
  for (std::string_view line : {"", " Press: Home    /For Command Summary", "        Alt-E   /If You Can't See",
                                "                 Your Keyboard Input", "        Ctl-Home/For Split Screen",
                                "                 Screen Operation", "        Fn-E    /For Continuous Print"}) {
    framed(line);
  }
  box_row(BoxBorder('\xD4', '\xCD', '\xBE'));
}

// Step 13: the serial port, with the modem's format command on the way.
void OpenSerialPort(Program& p) {
  auto& ch = p.pf.channels;
  const std::string& open_string = p.st.ComOpenString;
  ch.close(kSerialChannel);
  const std::string format = FormatCommandFor(open_string);
  {
    PlaceScope place(Place::StartupSerialOpen);
    ch.openSerial(kSerialChannel, open_string);
  }
  {
    PlaceScope place(Place::StartupFormatCommand);
    if (!format.empty()) ch.print(kSerialChannel, format);
  }
  // Closed and opened again at once: a line that can keep its connection (a TCP connection)
  // keeps it, so the far end does not see a call that only carried the format command.
  PlaceScope place(Place::StartupSerialReopen);
  ch.reopenSerial(kSerialChannel, open_string);
}

// Steps 13-14 and the terminal loop.
[[noreturn]] void EnterTerminal(Program& p) {
  OpenSerialPort(p);
  p.st.SavedRow = 1;
  p.st.SavedCol = 1;
  DrawHelpLine(p);
  p.pf.screen.locate(1, 1);
  p.pf.screen.setCursorVisible(true);
  PrintLine(p, kProceedMessage);
  TerminalLoop(p);
}

// Steps 12-14 and the terminal loop.
[[noreturn]] void StartTerminal(Program& p) {
  LoadKeyFile(p);
  EnterTerminal(p);
}

// After a non-recoverable error the port is opened again, with the last open string it took:
// the error may have been the line refusing a new one. If even that fails, the program cannot
// go on.
void ReopenPortAfterError(Program& p) {
  auto& ch = p.pf.channels;
  if (!ch.lastSerialOpenString().empty()) p.st.ComOpenString = ch.lastSerialOpenString();
  try {
    ch.close(kSerialChannel);
    ch.openSerial(kSerialChannel, p.st.ComOpenString);
  } catch (const PlatformError& e) {
    throw FatalError{e};
  }
}

// The user left at a disk error that would not go away: as at the exit question, received text
// still held in memory goes to the capture file first (if that file can take it).
[[noreturn]] void LeaveAtDiskError(Program& p) {
  if (p.pf.channels.isOpen(kCaptureChannel) && !p.st.CaptureChannelFile.empty()) {
    try {
      PlaceScope place(Place::ExitProgram);
      WriteCaptureBuffers(p);
      p.pf.channels.close(kCaptureChannel);
    } catch (const PlatformError& e) {
      p.pf.diagnostics.logError(e);  // the file keeps what reached it; the program ends all the same
    }
  }
  ReturnToDos(p, 1);
}

// Carries on at `from` and never returns.
[[noreturn]] void RunFrom(Program& p, Continuation from) {
  PlaceScope place(Place::Startup);
  switch (from) {
    case Continuation::TerminalLoop:
      // The error may have unwound a screen that had borrowed a channel.
      ReclaimBorrowedChannels(p);
      TerminalLoop(p);
    case Continuation::TerminalLoopReopenPort:
      ReopenPortAfterError(p);
      TerminalLoop(p);
    case Continuation::EndOfReceive:
      DropCaptureFile(p);
      EndOfReceive(p);
      ReclaimBorrowedChannels(p);
      TerminalLoop(p);
    case Continuation::ScreenDumpClosing:
      // Reached from a screen that wrote a data file on the capture channel: the dump's closing
      // step gives the channel back.
      FinishScreenDump(p);
      TerminalLoop(p);
    case Continuation::LeaveProgram:
      LeaveAtDiskError(p);
    case Continuation::StartupSerialPort:
      // The key file could not be written (a full disk): the keys are what memory holds.
      p.pf.channels.close(kCaptureChannel);
      p.pf.screen.clear();
      EnterTerminal(p);
    case Continuation::StartupKeyFile:
      p.pf.screen.clear();
      // Row 1 is the proceed line's: what start-up says from here on goes below it.
      p.pf.screen.locate(2, 1);
      // The key file needs the capture channel; a capture that was running cannot go on.
      if (p.pf.channels.isOpen(kCaptureChannel)) {
        DropCaptureFile(p);
        p.st.CaptureActive = false;
        p.st.ReceiveMode.clear();
      }
      // The first defaults file could not be written: its built-in table was never applied,
      // and the port needs an open string.
      if (p.st.ComOpenString.empty()) ApplyDefaults(p);
      StartTerminal(p);
    default:
      break;
  }
  switch (from) {
    case Continuation::StartupLoadDefaults:
      p.pf.channels.close(kSerialChannel);  // the file is opened afresh
      LoadDefaults(p);
      break;
    case Continuation::StartupRebuildDefaults:
      RebuildDefaults(p);
      break;
    case Continuation::StartupReinitialiseDefaults:
      ReinitialiseDefaultsFile(p);
      break;
    default:  // the re-initialisation entry
      Reinitialise(p);
      LoadDefaults(p);
      break;
  }
  WaitForAnyKey(p);
  ShowTitle(p);
  StartTerminal(p);
}

// Asked from outside to end (a signal, the terminal gone): the received text still held goes
// to the capture file, every file is closed (the port hangs up), and the program ends.
[[noreturn]] void EndOnRequest(Program& p, int signal) {
  p.pf.events.clearStop();
  try {
    if (p.pf.channels.isOpen(kCaptureChannel) && !p.st.CaptureChannelFile.empty()) WriteCaptureBuffers(p);
  } catch (const PlatformError&) {
    // The file keeps what reached it; there is no screen left to say more on.
  }
  try {
    p.pf.channels.closeAll();
  } catch (const PlatformError&) {
    // Closed all the same.
  }
  throw ProgramExit{signal == 0 ? 1 : 128 + signal, signal};
}

// The screen a continuation point lies in, or nullptr for the points the outer driver serves.
const char* ScreenOf(Continuation c) {
  switch (c) {
    case Continuation::FileSpecPrompt: return "the file-specification prompt";
    case Continuation::XmodemReceiveWait: return "the XMODEM receive's wait for a block";
    case Continuation::XmodemReceiveCancel: return "the XMODEM receive's cancel step";
    case Continuation::XmodemSendStartWait: return "the XMODEM send's wait for the start";
    case Continuation::ProtocolReceiveWait: return "a protocol receive, after a line fault";
    case Continuation::ProtocolReceiveCancel: return "a protocol receive's cancel step";
    case Continuation::ProtocolSendWait: return "a protocol send, after a line fault";
    case Continuation::DefaultsEditorDisplay: return "the defaults editor";
    case Continuation::EntryEditorPrompt: return "the directory entry editor";
    default: return nullptr;
  }
}

// The start and the outer driver: carries work on wherever the error rules say, for good.
[[noreturn]] void RunProgramSteps(Program& p) {
  ShowCredits(p);
  Continuation next = Continuation::Reinitialise;
  for (;;) {
    try {
      try {
        RunFrom(p, next);
      } catch (const PlatformError& e) {
        next = ErrorHandler(p, e);
      }
    } catch (const Resume& r) {
      next = r.target;
    }
    // A step that was to be skipped has no caller left to carry on in: the terminal goes on.
    if (next == Continuation::AfterCall || next == Continuation::None) next = Continuation::TerminalLoop;
    // A point that belongs to a screen must be claimed by that screen while it runs; reaching
    // here, it is a fault of the program. The terminal is the best place to go on from.
    if (const char* screen = ScreenOf(next)) {
      p.pf.diagnostics.programFault(std::string("work was to carry on at ") + screen + ", which is not running");
      next = Continuation::TerminalLoop;
    }
  }
}

}  // namespace

void RunProgram(Platform& platform) {
  Program p(platform);
  RunProgram(p);
}

void RunProgram(Program& p) {
  try {
    RunProgramSteps(p);
  } catch (const StopRequested& s) {
    EndOnRequest(p, s.signal);
  }
}

}  // namespace zarnok
