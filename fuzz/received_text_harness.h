// A machine for the fuzz targets that show received text: the real screen, sound queue, serial
// port and channels over a clock that jumps to every deadline (so music and pauses take no real
// time), a keyboard that answers every question with Enter at once, and no printer.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/program.h"
#include "fuzz/fuzz_folder.h"
#include "platform/platform.h"
#include "platform/sim/sim_line.h"

namespace zarnok::fuzz {

class JumpingClock final : public Clock {
 public:
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return 0; }
  Nanos now_ = 0;

 protected:
  std::tm civilTime(std::int64_t) const override { return {}; }
};

// Keys: Enter whenever one is waited for; `typed` makes a key wait (which ends music early).
class AnsweringKeyboard final : public Keyboard {
 public:
  std::string poll() override { return typed ? "\r" : ""; }
  std::string waitKey() override { return "\r"; }
  bool keyWaiting() override { return typed; }
  bool typed = false;
};

class JumpingWaits final : public Events {
 public:
  JumpingWaits(JumpingClock& clock, AnsweringKeyboard& keys) : clock_(clock), keys_(keys) {}
  Wake waitUntil(Nanos deadline, Wake on) override {
    if (Names(on, Wake::Key) && keys_.typed) return Wake::Key;
    if (deadline == kForever) std::abort();  // nothing would ever end this wait: a hang
    clock_.now_ = std::max(clock_.now_, deadline);
    return Wake::None;
  }

 private:
  JumpingClock& clock_;
  AnsweringKeyboard& keys_;
};

class NoPrinters final : public Printers {
 public:
  std::unique_ptr<PrinterDevice> open(int) override { return nullptr; }
};

class QuietDiagnostics final : public Diagnostics {
 public:
  void logError(const PlatformError&) override {}
  void noteForExit(std::string) override {}
  void programFault(std::string) override { std::abort(); }
};

struct ReceivedTextMachine {
  ReceivedTextMachine()
      : waits(clock, keys),
        sound(clock, waits),
        screen(&sound),
        com1(clock, "COM1:"),
        com2(clock, "COM2:"),
        serial(com1, com2, faults),
        disk(DriveMap{Folder(), {}}),
        channels(serial, printers, disk, faults),
        platform{screen, keys, sound, clock, waits, serial, disk, channels, faults, diagnostics},
        program(platform) {
    channels.openSerial(kSerialChannel, "COM1:300,N,8,1");
  }

  // What must hold after any chunk.
  void check() {
    if (!TextScreen::ValidPosition(screen.row(), screen.col())) std::abort();
    if (!TextScreen::ValidPosition(screen.visibleRow(), screen.visibleCol())) std::abort();
    if (!TextScreen::ValidColors(screen.foreground(), screen.background())) std::abort();
    if (program.st.EscSequence.size() > static_cast<std::size_t>(kMaxText)) std::abort();
    if (sound.queued() > Sound::kQueueLimit) std::abort();
    if (sound.queueEnd() - clock.now_ > Sound::kQueueSpan) std::abort();
    if (com1.written().size() > 1'000'000) com1.clearWritten();  // answers to questions
  }

  JumpingClock clock;
  AnsweringKeyboard keys;
  JumpingWaits waits;
  Sound sound;
  TextScreen screen;
  FaultInjector faults;
  SimLine com1, com2;
  SerialPort serial;
  Disk disk;
  NoPrinters printers;
  Channels channels;
  QuietDiagnostics diagnostics;
  Platform platform;
  Program program;
};

// Chunks of the input: each starts with a byte that gives its length (1-64), as the line hands
// the loop pieces of any size.
template <typename Show>
void ForEachChunk(std::string_view data, Show show) {
  while (!data.empty()) {
    const std::size_t n = 1 + static_cast<unsigned char>(data.front()) % 64;
    data.remove_prefix(1);
    std::string chunk(data.substr(0, n));
    data.remove_prefix(chunk.size());
    show(chunk);
  }
}

}  // namespace zarnok::fuzz
