// A sound output that rings the terminal's bell for every beep (tones are not played on the
// terminal).
#pragma once

#include "platform/host/host_console.h"
#include "platform/sound.h"

namespace zarnok {

class TerminalBellOutput final : public SoundOutput {
 public:
  explicit TerminalBellOutput(HostConsole& console) : console_(console) {}
  void play(const SoundEvent& event) override {
    if (event.kind == SoundEvent::Kind::Beep) console_.bell();
  }
  bool playsMusic() const override { return false; }

 private:
  HostConsole& console_;
};

}  // namespace zarnok
