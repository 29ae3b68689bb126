// Everything the program needs from the machine, in one place. Built by the host platform
// (terminal, serial lines, printers, folders) or by the simulation used in tests.
#pragma once

#include "platform/channels.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/disk.h"
#include "platform/error.h"
#include "platform/events.h"
#include "platform/faults.h"
#include "platform/keyboard.h"
#include "platform/printer.h"
#include "platform/serial.h"
#include "platform/sound.h"
#include "platform/text_screen.h"

namespace zarnok {

struct Platform {
  TextScreen& screen;
  Keyboard& keyboard;
  Sound& sound;
  Clock& clock;
  Events& events;
  SerialPort& serial;
  Disk& disk;
  Channels& channels;
  FaultInjector& faults;
  Diagnostics& diagnostics;

  // Ends the program: every channel is closed (the serial port hangs up) and control leaves
  // the program's code for good.
  [[noreturn]] void endProgram(int code) {
    channels.closeAll();
    throw ProgramExit{code};
  }
};

}  // namespace zarnok
