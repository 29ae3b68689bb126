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
    std::string why;
    auto alsa = AlsaOutput::Open(mode.empty() ? "default" : AlsaDevice(mode), clock, &why);
    if (alsa) {
      AlsaOutput* raw = alsa.get();
      problem_ = [raw] { return raw->problem(); };
      output_ = std::move(alsa);
      return;
    }
    // Asked for by name, its failure is worth telling; the default just falls back.
    if (!mode.empty()) opening_note_ = why + "; beeps went to the terminal bell";
  }
  output_ = std::make_unique<TerminalBellOutput>(console);
}

HostSound::~HostSound() = default;

std::string HostSound::note() const {
  std::string problem = problem_ ? problem_() : std::string();
  if (!opening_note_.empty()) problem = opening_note_;
  return problem.empty() ? std::string() : "zarnok: sound: " + problem;
}

}  // namespace zarnok
