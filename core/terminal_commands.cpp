// The commands the command keys carry out themselves.
#include "config/comm_parameters.h"
#include "config/error_handler.h"
#include "core/base/capture_channel.h"
#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/line_input.h"
#include "core/base/printer_channel.h"
#include "core/base/status_line.h"
#include "core/command_keys.h"

namespace zarnok {

void HangUp(Program& p) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::HangUp);
  ch.close(kSerialChannel);
  ch.openSerial(kSerialChannel, p.st.ComOpenString);
  ch.print(kSerialChannel, p.st.ModemInit + "\r");
}

namespace {

void Toggle(Program& p, bool& flag, std::string_view on_text, std::string_view off_text) {
  Beep(p);
  PrintLine(p);
  flag = !flag;
  PrintLine(p, flag ? on_text : off_text);
}

}  // namespace

void ToggleEcho(Program& p) { Toggle(p, p.st.EchoOn, "===ECHO ON===", "===ECHO OFF==="); }

void ToggleMessages(Program& p) { Toggle(p, p.st.MessagesOn, "===MESSAGES ON===", "===MESSAGES OFF==="); }

void TogglePrintout(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  Beep(p);
  PrintLine(p);
  if (!st.PrintoutOn) {
    st.PrintoutOn = true;
    PrintLine(p, "===PRINTOUT ON===");
    PlaceScope place(Place::PrintoutSwitchOn);
    ch.close(kAuxChannel);
    ch.openPrinter(kAuxChannel, st.PrintPort);
    ch.print(kAuxChannel, st.PrintInit);
  } else {
    st.PrintoutOn = false;
    PlaceScope place(Place::PrintoutSwitchOff);
    ch.close(kAuxChannel);
    PrintLine(p, "===PRINTOUT OFF===");
    RestorePrinterChannel(p);
  }
}

void ExitToDos(Program& p) {
  auto& st = p.st;
  Beep(p);
  p.pf.screen.clear();
  PrintLine(p, "===EXIT TO DOS===");
  PrintLine(p);
  PrintLine(p, "WARNING!  If you proceed you will terminate the program.");
  Print(p, "Do you want to do this (y/n)?");
  WaitKeyIntoInputLine(p);
  UppercaseInput(p);
  if (st.InputLine == "Y") {
    // Received text still held in memory goes to the capture file before the end.
    if (p.pf.channels.isOpen(kCaptureChannel) && !st.CaptureChannelFile.empty()) {
      PlaceScope place(Place::ExitProgram);
      WriteCaptureBuffers(p);
      p.pf.channels.close(kCaptureChannel);
    }
    ReturnToDos(p);
  }
  PrintLine(p);
  PrintLine(p, kProceedMessage);
}

void SetLoggedDrive(Program& p) {
  auto& st = p.st;
  Beep(p);
  PrintLine(p);
  PrintLine(p, "===SPECIFY LOGGED DRIVE===");
  PrintLine(p, "Current default for file specs: " + st.LoggedDrive);
  Print(p, "New default: ");
  st.InputMaxLength = 2;
  ReadInputLine(p);
  if (!st.InputLine.empty()) st.LoggedDrive = st.InputLine.substr(0, 1) + ":";
  PrintLine(p);
  PrintLine(p, kProceedMessage);
}

void ClearScreenCommand(Program& p) {
  Print(p, "\x0C");
  PrintLine(p);
  RefreshLine25(p);
}

void SetMarginWidth(Program& p) {
  auto& st = p.st;
  Beep(p);
  PrintLine(p, "===SPECIFY WIDTH ALARM===");
  PrintLine(p, "Current setting for right margin:" + NumberText(st.MarginWidth));
  Print(p, "New setting: ");
  st.InputMaxLength = 3;
  ReadInputLine(p);
  if (!st.InputLine.empty()) st.MarginWidth = WholeNumber(st.InputLine);
  PrintLine(p);
  PrintLine(p, kProceedMessage);
}

void ToggleIbm3101(Program& p) {
  auto& st = p.st;
  if (st.Ibm3101On) {
    st.Ibm3101On = false;
    PrintLine(p, "===I.B.M. 3101 Operation Off");
    Beep(p);
  } else {
    st.Ibm3101On = true;
    Beep(p);
    PrintLine(p, "===I.B.M. 3101 Operation On");
  }
}

void SendBreak(Program& p) {
  auto& serial = p.pf.serial;
  PlaceScope place(Place::SendBreak);
  const int value = serial.readRegister(p.st.LineControlPort);
  serial.writeRegister(p.st.LineControlPort, value | 0x40);
  Pause(p, 3);
  serial.writeRegister(p.st.LineControlPort, value);
}

}  // namespace zarnok
