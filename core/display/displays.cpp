/*
 * Picks the display for received text afresh on each call, from the current flags and port, and
 * passes the PC Jr and ANSI displays one shared outlet to line, speaker and console.
 */
#include "core/display/displays.h"

#include "core/base/console_line.h"
#include "core/base/error_places.h"

namespace zarnok {

void ProgramDisplays::TerminalOutlet::reply(std::string_view bytes) {
  PlaceScope place(Place::TerminalLoopSend);
  p_.pf.channels.print(kSerialChannel, bytes);
}

void ProgramDisplays::TerminalOutlet::playTune(std::string_view tune) { p_.pf.sound.playTune(tune); }

std::string ProgramDisplays::TerminalOutlet::readLine() { return ReadConsoleLine(p_); }

// outlet_ is declared before the displays, so it exists when they receive it.
ProgramDisplays::ProgramDisplays(Program& p)
    : p_(p),
      outlet_(p),
      pcjr_(p.st, p.pf.screen, outlet_),
      ibm3101_(p.st.Ibm3101, p.pf.screen),
      ansi_(p.st, p.pf.screen, outlet_) {}

DisplayMode& ProgramDisplays::active() {
  if (p_.st.Ibm3101On) return ibm3101_;
  if (AnsiDisplayInForce(p_)) return ansi_;
  return pcjr_;
}

bool LineAsksForAnsi(SerialDevice& line) { return line.terminalType() == "ANSI"; }

bool AnsiDisplayInForce(Program& p) {
  // With both flags set ANSI wins; with PcJrOn alone the port isn't asked.
  if (p.st.AnsiOn || p.st.PcJrOn) return p.st.AnsiOn;
  auto& serial = p.pf.serial;
  const int port = serial.isOpen() ? serial.params().port : p.st.CommPort == "COM2:" ? 2 : 1;
  return LineAsksForAnsi(serial.device(port));
}

}  // namespace zarnok
