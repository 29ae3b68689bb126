// The display modes of the running program, connected to its line, speaker and keyboard: the
// terminal loop shows every received chunk through the one in force.
#pragma once

#include <string>
#include <string_view>

#include "core/base/program.h"
#include "core/display/ansi_display.h"
#include "core/display/display_mode.h"
#include "core/display/ibm3101.h"
#include "core/display/pcjr_display.h"

namespace zarnok {

// Whether received text is read as ANSI now: with --ansi, or with neither --ansi nor --pcjr
// while the port in use (the open one, else the one the settings name) is a line that tells
// the remote it is an ANSI terminal, as the built-in modem does.
bool AnsiDisplayInForce(Program& p);
// The same for a line: true when it tells the remote it is an ANSI terminal.
bool LineAsksForAnsi(SerialDevice& line);

class ProgramDisplays {
 public:
  explicit ProgramDisplays(Program& p);
  ProgramDisplays(const ProgramDisplays&) = delete;
  ProgramDisplays& operator=(const ProgramDisplays&) = delete;

  // The 3101's while it is on, else ANSI when it is in force (AnsiDisplayInForce), else the
  // PC Jr's sequences.
  DisplayMode& active();

  PcjrDisplay& pcjr() { return pcjr_; }
  Ibm3101Display& ibm3101() { return ibm3101_; }
  AnsiDisplay& ansi() { return ansi_; }

 private:
  // Replies down the serial line, tunes to the speaker, lines from the console.
  class TerminalOutlet final : public DisplayOutlet {
   public:
    explicit TerminalOutlet(Program& p) : p_(p) {}
    void reply(std::string_view bytes) override;
    void playTune(std::string_view tune) override;
    std::string readLine() override;

   private:
    Program& p_;
  };

  Program& p_;
  TerminalOutlet outlet_;
  PcjrDisplay pcjr_;
  Ibm3101Display ibm3101_;
  AnsiDisplay ansi_;
};

}  // namespace zarnok
