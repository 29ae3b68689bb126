// Where the speaker's sound goes on the host, as --sound chose: "alsa" or "alsa:DEVICE" (square
// waves through ALSA), "bell" (beeps as the terminal's bell, other tones silent), "wav:PATH"
// (everything rendered into a WAV file), "none"; without a choice ALSA's default device when it
// opens, else the bell. ALSA is opened when the first sound is heard, not at the start.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/host/host_console.h"
#include "platform/sound.h"

namespace zarnok {

class HostSound {
 public:
  // Throws std::runtime_error when a WAV file cannot be created. An ALSA device that does not
  // open (at the first sound) leaves the bell, with a note saying why.
  HostSound(const std::string& mode, HostConsole& console, Clock& clock);
  ~HostSound();
  HostSound(const HostSound&) = delete;
  HostSound& operator=(const HostSound&) = delete;

  // The output to add to the sound queue; nullptr for none.
  SoundOutput* output() const { return output_.get(); }
  // What to tell the user when the program ends ("" when nothing): a device that did not open
  // or failed, a file that could not be written.
  std::string note() const;

 private:
  std::unique_ptr<SoundOutput> output_;
  std::function<std::string()> problem_;
};

// Checks a --sound mode; on failure says why.
bool ValidSoundMode(const std::string& mode, std::string* why);

}  // namespace zarnok
