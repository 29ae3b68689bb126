/*
 * Received text goes through the ANSI display with an outlet that sends replies to the serial
 * channel and tunes to the speaker; the flags, or failing them the port in use, decide whether
 * ANSI applies.
 */
#include "core/display/ansi_terminal.h"

#include "core/base/error_places.h"
#include "core/display/ansi_display.h"

namespace zarnok {

namespace {

class TerminalOutlet final : public AnsiOutlet {
 public:
  explicit TerminalOutlet(Program& p) : p_(p) {}
  void reply(std::string_view bytes) override {
    PlaceScope place(Place::TerminalLoopSend);
    p_.pf.channels.print(kSerialChannel, bytes);
  }
  void playTune(std::string_view tune) override { p_.pf.sound.playTune(tune); }

 private:
  Program& p_;
};

}  // namespace

void AnsiShowChunk(Program& p, std::string_view chunk) {
  TerminalOutlet out(p);
  AnsiDisplayChunk(p.st, p.pf.screen, out, chunk);
}

bool LineAsksForAnsi(SerialDevice& line) { return line.terminalType() == "ANSI"; }

bool AnsiDisplayInForce(Program& p) {
  if (p.st.AnsiOn || p.st.PcJrOn) return p.st.AnsiOn;
  auto& serial = p.pf.serial;
  // A closed port falls back to the setting: "COM2:" gives 2, anything else 1.
  const int port = serial.isOpen() ? serial.params().port : p.st.CommPort == "COM2:" ? 2 : 1;
  return LineAsksForAnsi(serial.device(port));
}

}  // namespace zarnok
