#include "platform/host/alsa_output.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/host/square_wave.h"

namespace zarnok {

namespace {

// How far ahead of the lagging clock (AlsaOutput::kLag) the thread writes: a tone queued now
// starts after what the device holds.
constexpr Nanos kLag = AlsaOutput::kLag;
constexpr Nanos kAhead = 80'000'000;
constexpr unsigned kDeviceLatencyMicros = 200'000;
constexpr std::size_t kChunkFrames = 512;
// How long the end of the program waits for a device to give the thread back.
constexpr std::chrono::seconds kGiveUpOnDevice{2};
// A beep that starts while one sounds makes it last longer only by this much at least, so a
// burst of bell characters costs the program nothing.
constexpr Nanos kBeepStep = 20'000'000;
// More tones than the sound queue can hold are never pending; this is a last guard.
constexpr std::size_t kMostPending = 4 * Sound::kQueueLimit;

// libasound, loaded when the first sound needs it: linked into the program, it cost every start
// a third of a millisecond (a tenth of the time to the first screen), and most runs never play
// a sound. The functions are the library's own, looked up by name.
struct Alsa {
  decltype(&::snd_lib_error_set_handler) lib_error_set_handler;
  decltype(&::snd_pcm_open) pcm_open;
  decltype(&::snd_pcm_set_params) pcm_set_params;
  decltype(&::snd_pcm_nonblock) pcm_nonblock;
  decltype(&::snd_pcm_close) pcm_close;
  decltype(&::snd_strerror) strerror;
  decltype(&::snd_config_update_free_global) config_update_free_global;
  decltype(&::snd_pcm_sw_params_sizeof) pcm_sw_params_sizeof;
  decltype(&::snd_pcm_sw_params_current) pcm_sw_params_current;
  decltype(&::snd_pcm_sw_params_set_start_threshold) pcm_sw_params_set_start_threshold;
  decltype(&::snd_pcm_sw_params) pcm_sw_params;
  decltype(&::snd_pcm_drain) pcm_drain;
  decltype(&::snd_pcm_prepare) pcm_prepare;
  decltype(&::snd_pcm_writei) pcm_writei;
  decltype(&::snd_pcm_recover) pcm_recover;
  decltype(&::snd_pcm_drop) pcm_drop;
};

template <typename F>
bool Find(void* handle, const char* name, F* f) {
  *f = reinterpret_cast<F>(::dlsym(handle, name));
  return *f != nullptr;
}

// The library, or nullptr with the reason in `why_not` when it cannot be loaded. Loaded once.
const Alsa* LoadAlsa(std::string* why_not) {
  static std::string failure;
  static const Alsa* const loaded = [&]() -> const Alsa* {
    void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* e = ::dlerror();
      failure = std::string("cannot load the ALSA library: ") + (e != nullptr ? e : "libasound.so.2");
      return nullptr;
    }
    static Alsa alsa{};
    auto why = [&](const char* name) -> const Alsa* {
      failure = std::string("the ALSA library has no ") + name;
      return nullptr;
    };
  if (!Find(handle, "snd_lib_error_set_handler", &alsa.lib_error_set_handler)) return why("snd_lib_error_set_handler");
  if (!Find(handle, "snd_pcm_open", &alsa.pcm_open)) return why("snd_pcm_open");
  if (!Find(handle, "snd_pcm_set_params", &alsa.pcm_set_params)) return why("snd_pcm_set_params");
  if (!Find(handle, "snd_pcm_nonblock", &alsa.pcm_nonblock)) return why("snd_pcm_nonblock");
  if (!Find(handle, "snd_pcm_close", &alsa.pcm_close)) return why("snd_pcm_close");
  if (!Find(handle, "snd_strerror", &alsa.strerror)) return why("snd_strerror");
  if (!Find(handle, "snd_config_update_free_global", &alsa.config_update_free_global)) return why("snd_config_update_free_global");
  if (!Find(handle, "snd_pcm_sw_params_sizeof", &alsa.pcm_sw_params_sizeof)) return why("snd_pcm_sw_params_sizeof");
  if (!Find(handle, "snd_pcm_sw_params_current", &alsa.pcm_sw_params_current)) return why("snd_pcm_sw_params_current");
  if (!Find(handle, "snd_pcm_sw_params_set_start_threshold", &alsa.pcm_sw_params_set_start_threshold)) return why("snd_pcm_sw_params_set_start_threshold");
  if (!Find(handle, "snd_pcm_sw_params", &alsa.pcm_sw_params)) return why("snd_pcm_sw_params");
  if (!Find(handle, "snd_pcm_drain", &alsa.pcm_drain)) return why("snd_pcm_drain");
  if (!Find(handle, "snd_pcm_prepare", &alsa.pcm_prepare)) return why("snd_pcm_prepare");
  if (!Find(handle, "snd_pcm_writei", &alsa.pcm_writei)) return why("snd_pcm_writei");
  if (!Find(handle, "snd_pcm_recover", &alsa.pcm_recover)) return why("snd_pcm_recover");
  if (!Find(handle, "snd_pcm_drop", &alsa.pcm_drop)) return why("snd_pcm_drop");
    return &alsa;
  }();
  if (loaded == nullptr && why_not != nullptr) *why_not = failure;
  return loaded;
}

// ALSA reports its troubles on standard error, where the terminal screen is: the reasons come
// back as return codes anyway.
void Quiet(const char*, int, const char*, int, const char*, ...) {}

void EndAt(std::deque<SoundEvent>& events, Nanos from) {
  while (!events.empty() && events.back().start >= from) events.pop_back();
  for (SoundEvent& e : events) {
    if (e.end() > from) e.length = from - e.start;
  }
}

void ForgetBefore(std::deque<SoundEvent>& events, Nanos at) {
  while (!events.empty() && events.front().end() <= at) events.pop_front();
}

// The sample at `t` of what the events hold (0 when none sounds then).
std::int16_t SampleOf(const std::deque<SoundEvent>& events, Nanos t, bool* sounding) {
  for (const SoundEvent& e : events) {
    if (e.start > t) break;
    if (t < e.end()) {
      *sounding = true;
      return SquareSample(e.hz, SamplesIn(t - e.start));
    }
  }
  *sounding = false;
  return 0;
}

// The device starts playing with the first chunk written (by default it would wait until its
// buffer is full, which the thread, keeping only a little ahead of the clock, never makes it).
int StartAtOnce(const Alsa& alsa, snd_pcm_t* pcm) {
  std::vector<unsigned char> storage(alsa.pcm_sw_params_sizeof());
  auto* sw = reinterpret_cast<snd_pcm_sw_params_t*>(storage.data());
  int rc = alsa.pcm_sw_params_current(pcm, sw);
  if (rc >= 0) rc = alsa.pcm_sw_params_set_start_threshold(pcm, sw, kChunkFrames);
  if (rc >= 0) rc = alsa.pcm_sw_params(pcm, sw);
  return rc;
}

}  // namespace

struct AlsaOutput::Impl {
  Impl(const Alsa& library, snd_pcm_t* device, Clock& c) : alsa(library), pcm(device), clock(c) {}

  const Alsa& alsa;
  snd_pcm_t* pcm;
  Clock& clock;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<SoundEvent> tones;  // in start order, one after another
  std::deque<SoundEvent> beeps;  // in start order; overlapping ones are joined
  bool stopping = false;
  bool finished = false;  // the thread has returned
  bool resting = false;   // the thread has played everything and waits for more
  bool failed = false;
  std::string problem;
  std::thread thread;

  bool idle() const { return tones.empty() && beeps.empty(); }

  void render(Nanos anchor, std::int64_t frames, std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const Nanos t = anchor + SampleTime(frames + static_cast<std::int64_t>(i));
      bool beeping = false;
      const std::int16_t beep = SampleOf(beeps, t, &beeping);
      bool sounding = false;
      out[i] = beeping ? beep : SampleOf(tones, t, &sounding);
    }
  }

  void fail(int rc) {
    failed = true;
    problem = std::string("the sound device failed: ") + alsa.strerror(rc);
    tones.clear();
    beeps.clear();
  }

  // The thread: sleeps while nothing is to be played, otherwise keeps the device fed.
  void run() {
    std::unique_lock<std::mutex> lock(mutex);
    feed(lock);
    finished = true;
    wake.notify_all();
  }

  void feed(std::unique_lock<std::mutex>& lock) {
    std::vector<std::int16_t> samples(kChunkFrames);
    for (;;) {
      resting = idle();
      wake.notify_all();
      wake.wait(lock, [&] { return stopping || !idle(); });
      resting = false;
      if (stopping) return;
      Nanos anchor = clock.now() - kLag;  // the time of the next sample to write...
      std::int64_t frames = 0;            // ... is anchor plus this many samples
      for (;;) {
        if (stopping) return;
        const Nanos at = anchor + SampleTime(frames);
        ForgetBefore(tones, at);
        ForgetBefore(beeps, at);
        if (idle()) {
          lock.unlock();
          alsa.pcm_drain(pcm);
          alsa.pcm_prepare(pcm);
          lock.lock();
          break;
        }
        const Nanos enough = clock.now() - kLag + kAhead;
        if (at >= enough) {
          wake.wait_for(lock, std::chrono::nanoseconds(at - enough + 1'000'000));
          continue;
        }
        render(anchor, frames, samples.data(), samples.size());
        lock.unlock();
        snd_pcm_sframes_t n = alsa.pcm_writei(pcm, samples.data(), samples.size());
        lock.lock();
        if (n >= 0) {
          frames += n;
          continue;
        }
        // Fallen behind (or woken from a suspend): start again from the clock.
        const int rc = alsa.pcm_recover(pcm, static_cast<int>(n), 1);
        if (rc < 0) {
          fail(rc);
          break;
        }
        anchor = clock.now() - kLag;
        frames = 0;
      }
    }
  }
};

std::unique_ptr<AlsaOutput> AlsaOutput::Open(const std::string& device, Clock& clock, std::string* why) {
  const Alsa* library = LoadAlsa(why);
  if (library == nullptr) return nullptr;
  const Alsa& alsa = *library;
  alsa.lib_error_set_handler(Quiet);
  snd_pcm_t* pcm = nullptr;
  int rc = alsa.pcm_open(&pcm, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (rc >= 0) {
    rc = alsa.pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kSampleRate,
                            1 /* resample if the device must */, kDeviceLatencyMicros);
    if (rc >= 0) rc = StartAtOnce(alsa, pcm);
    if (rc >= 0) rc = alsa.pcm_nonblock(pcm, 0);  // the thread waits for the device
    if (rc < 0) alsa.pcm_close(pcm);
  }
  if (rc < 0) {
    *why = "ALSA device " + device + ": " + alsa.strerror(rc);
    alsa.config_update_free_global();
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(alsa, pcm, clock);
  // The thread takes no signals: they belong to the program's own thread.
  sigset_t all, saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  try {
    Impl* raw = impl.get();
    impl->thread = std::thread([raw] { raw->run(); });
  } catch (const std::system_error& e) {
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    *why = std::string("no thread for the sound: ") + e.what();
    alsa.pcm_close(pcm);
    alsa.config_update_free_global();
    return nullptr;
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return std::unique_ptr<AlsaOutput>(new AlsaOutput(std::move(impl)));
}

AlsaOutput::AlsaOutput(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

AlsaOutput::~AlsaOutput() {
  bool finished;
  {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    impl_->stopping = true;
    impl_->wake.notify_all();
    // A working device gives the thread back within its buffer's time.
    finished = impl_->wake.wait_for(lock, kGiveUpOnDevice, [&] { return impl_->finished; });
  }
  if (!finished) {
    // A device that hangs keeps its thread: the program ends without it (and without closing it).
    impl_->thread.detach();
    static_cast<void>(impl_.release());
    return;
  }
  impl_->thread.join();
  impl_->alsa.pcm_drop(impl_->pcm);
  impl_->alsa.pcm_close(impl_->pcm);
  impl_->alsa.config_update_free_global();
}

void AlsaOutput::play(const SoundEvent& event) {
  // Silence is what the device plays anyway.
  if (event.kind == SoundEvent::Kind::Rest || event.kind == SoundEvent::Kind::Pause) return;
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->failed) return;
    if (event.kind == SoundEvent::Kind::Beep) {
      auto& beeps = impl_->beeps;
      if (!beeps.empty() && event.start < beeps.back().end()) {
        if (event.end() < beeps.back().end() + kBeepStep) return;
        beeps.back().length = event.end() - beeps.back().start;
      } else {
        if (beeps.size() >= kMostPending) beeps.pop_front();
        beeps.push_back(event);
      }
    } else {
      if (impl_->tones.size() >= kMostPending) impl_->tones.pop_front();
      impl_->tones.push_back(event);
    }
  }
  impl_->wake.notify_all();
}

void AlsaOutput::silence(Nanos from) {
  {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    EndAt(impl_->tones, from);  // the beep is not the queue's
  }
  impl_->wake.notify_all();
}

bool AlsaOutput::waitUntilPlayed(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(impl_->mutex);
  return impl_->wake.wait_for(lock, timeout, [&] { return impl_->resting && impl_->idle(); });
}

std::string AlsaOutput::problem() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->problem;
}

}  // namespace zarnok
