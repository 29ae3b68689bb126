#include "platform/host/host_sound.h"

#include "platform/host/alsa_output.h"
#include "platform/host/terminal_bell.h"
#include "platform/host/wav_output.h"

namespace zarnok {

namespace {

constexpr std::string_view kAlsa = "alsa";
constexpr std::string_view kWav = "wav:";

bool StartsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// The ALSA device a mode names: "alsa" is the default device.
std::string AlsaDevice(const std::string& mode) { return mode == kAlsa ? "default" : mode.substr(kAlsa.size() + 1); }

// ALSA, opened at the first sound that is heard (a tone or a beep) or the first question whether
// music is heard: opening the device reads ALSA's configuration, which took a third of the time
// to the first screen, and most runs never make a sound. A device that does not open leaves the
// terminal bell.
class AlsaWhenFirstHeard final : public SoundOutput {
 public:
  AlsaWhenFirstHeard(std::string device, bool named, HostConsole& console, Clock& clock)
      : device_(std::move(device)), named_(named), console_(console), clock_(clock) {}

  void play(const SoundEvent& event) override {
    // Pauses and rests before anything sounded change nothing the device would play.
    if (output_ == nullptr && (event.kind == SoundEvent::Kind::Pause || event.kind == SoundEvent::Kind::Rest)) return;
    output().play(event);
  }
  void silence(Nanos from) override {
    if (output_ != nullptr) output_->silence(from);
  }
  bool playsMusic() const override { return output().playsMusic(); }

  std::string note() const {
    if (alsa_ != nullptr) return alsa_->problem();
    return opening_note_;
  }

 private:
  SoundOutput& output() const {
    if (output_ != nullptr) return *output_;
    std::string why;
    auto alsa = AlsaOutput::Open(device_, clock_, &why);
    if (alsa) {
      alsa_ = alsa.get();
      output_ = std::move(alsa);
    } else {
      // Asked for by name, its failure is worth telling; the default just falls back.
      if (named_) opening_note_ = why + "; beeps went to the terminal bell";
      output_ = std::make_unique<TerminalBellOutput>(console_);
    }
    return *output_;
  }

  std::string device_;
  bool named_;
  HostConsole& console_;
  Clock& clock_;
  mutable std::unique_ptr<SoundOutput> output_;
  mutable AlsaOutput* alsa_ = nullptr;
  mutable std::string opening_note_;
};

}  // namespace

bool ValidSoundMode(const std::string& mode, std::string* why) {
  if (mode == "bell" || mode == "none" || mode == kAlsa) return true;
  if (StartsWith(mode, "alsa:")) {
    if (mode.size() > kAlsa.size() + 1) return true;
    *why = "alsa: needs a device name after the colon (or just alsa)";
    return false;
  }
  if (StartsWith(mode, kWav)) {
    if (mode.size() > kWav.size()) return true;
    *why = "wav: needs a file name, for example wav:music.wav";
    return false;
  }
  *why = "expected alsa, alsa:DEVICE, bell, wav:PATH or none";
  return false;
}

HostSound::HostSound(const std::string& mode, HostConsole& console, Clock& clock) {
  if (mode == "none") return;
  if (StartsWith(mode, kWav)) {
    auto wav = std::make_unique<WavOutput>(mode.substr(kWav.size()));
    WavOutput* raw = wav.get();
    problem_ = [raw] { return raw->problem(); };
    output_ = std::move(wav);
    return;
  }
  if (mode.empty() || StartsWith(mode, kAlsa)) {
    auto alsa = std::make_unique<AlsaWhenFirstHeard>(mode.empty() ? "default" : AlsaDevice(mode), !mode.empty(),
                                                     console, clock);
    AlsaWhenFirstHeard* raw = alsa.get();
    problem_ = [raw] { return raw->note(); };
    output_ = std::move(alsa);
    return;
  }
  output_ = std::make_unique<TerminalBellOutput>(console);
}

HostSound::~HostSound() = default;

std::string HostSound::note() const {
  const std::string problem = problem_ ? problem_() : std::string();
  return problem.empty() ? std::string() : "zarnok: sound: " + problem;
}

}  // namespace zarnok
