#include "platform/host/host_platform.h"

#include <cstdlib>

#include "platform/host/host_clock.h"
#include "platform/host/host_console.h"
#include "platform/host/host_wait.h"
#include "platform/host/host_sound.h"
#include "platform/wait_core.h"
#include "platform/host/host_diagnostics.h"

namespace zarnok {

namespace {

// The built-in modem's options, with its notes going to the log.
HostModemOptions ModemOptions(const HostOptions& options, HostDiagnostics& diagnostics) {
  HostModemOptions modem = options.modem;
  modem.log = [&diagnostics](const std::string& text) { diagnostics.logNote(text); };
  return modem;
}

}  // namespace

struct HostPlatform::Impl {
  explicit Impl(const HostOptions& options)
      : diagnostics(options.log),
        com1(MakeHostSerialDevice(options.com1, ModemOptions(options, diagnostics))),
        com2(MakeHostSerialDevice(options.com2, ModemOptions(options, diagnostics))),
        printers(MakeHostPrinters(options.lpt1)),
        serial(*com1, *com2, faults),
        console(screen, clock),
        blocker(clock),
        waits(clock, blocker),
        sound(clock, waits),
        speaker(options.sound, console, clock),
        disk(options.drives),
        channels(serial, *printers, disk, faults),
        platform{screen, console, sound, clock, waits, serial, disk, channels, faults, diagnostics} {
    waits.setKeyboard(&console);
    waits.setSerial(&serial);
    waits.addParticipant(console);
    console.setWaits(&waits);
    console.setEscDelay(EscDelayFor(options, std::getenv("ESCDELAY")));
    serial.setWaits(&waits);
    if (speaker.output() != nullptr) sound.addOutput(*speaker.output());
    screen.setBeepSink(&sound);
  }

  FaultInjector faults;
  HostDiagnostics diagnostics;
  std::unique_ptr<SerialDevice> com1;
  std::unique_ptr<SerialDevice> com2;
  std::unique_ptr<Printers> printers;
  SerialPort serial;
  TextScreen screen;
  HostClock clock;
  HostConsole console;
  HostPollBlocker blocker;
  WaitCore waits;
  Sound sound;
  HostSound speaker;
  Disk disk;
  Channels channels;
  Platform platform;
};

HostPlatform::HostPlatform(const HostOptions& options) : impl_(std::make_unique<Impl>(options)) {}

HostPlatform::~HostPlatform() {
  if (impl_) impl_->channels.closeAll();
}

Platform& HostPlatform::platform() { return impl_->platform; }

std::vector<std::string> HostPlatform::exitNotes() const {
  std::vector<std::string> notes = impl_->diagnostics.exitNotes();
  if (std::string sound = impl_->speaker.note(); !sound.empty()) notes.push_back(std::move(sound));
  return notes;
}

}  // namespace zarnok
