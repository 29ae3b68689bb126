#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "platform/key_names.h"
#include "platform/wait_core.h"

namespace zarnok {

namespace {

// Thrown into the program thread to stop it when the test is over.
struct SimStop {};

std::filesystem::path MakeTempFolder() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zarnok-sim-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return tmpl;
}

DriveMap AllDrivesIn(const std::filesystem::path& folder) {
  DriveMap map;
  map.current = folder;
  for (char d = 'A'; d <= 'Z'; ++d) map.drives[d] = folder;
  return map;
}

class SimPrinter final : public PrinterDevice {
 public:
  explicit SimPrinter(SimPrinterState& state) : state_(state) { state_.open = true; ++state_.opens; }
  void write(std::string_view text) override {
    if (text.empty()) return;
    if (!state_.connected) RaiseError(err::kDeviceTimeout, "printer not connected");
    state_.printed.append(text);
  }
  void close() override { state_.open = false; }

 private:
  SimPrinterState& state_;
};

}  // namespace

class SimWorld final : public Keyboard,
                       public Clock,
                       public WaitBlocker,
                       public WaitParticipant,
                       public SoundOutput,
                       public Printers,
                       public Diagnostics {
 public:
  // Polls in a row that found nothing, with no wait between them, before the program is stopped.
  static constexpr long kBusyPollLimit = 200'000;

  SimWorld()
      : folder_(MakeTempFolder()),
        line1_(*this, "COM1 (simulated)"),
        line2_(*this, "COM2 (simulated)"),
        owned_devices_{},
        waits_(*this, *this),
        sound_(*this, waits_),
        screen_(&sound_),
        serial_(line1_, line2_, faults_),
        disk_(AllDrivesIn(folder_)),
        channels_(serial_, *this, disk_, faults_),
        platform_{screen_, *this, sound_, *this, waits_, serial_, disk_, channels_, faults_, *this} {
    disk_.setFaults(&faults_);
    waits_.setKeyboard(this);
    waits_.setSerial(&serial_);
    waits_.addParticipant(*this);
    serial_.setWaits(&waits_);
    sound_.addOutput(*this);
    for (SimLine* line : {&line1_, &line2_}) {
      line->setPollHooks([this] { foundNothing(); }, [this] { busy_polls_ = 0; });
    }
  }

  ~SimWorld() override {
    stopProgram();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }

  // ---- Keyboard ----
  std::string poll() override {
    if (!keyWaiting()) return {};
    std::string k = std::move(keys_.front().text);
    keys_.pop_front();
    return k;
  }
  std::string waitKey() override {
    for (;;) {
      std::string key = poll();
      if (!key.empty()) return key;
      waits_.waitUntil(kForever, Wake::Key);
    }
  }
  bool keyWaiting() override {
    waits_.throwIfStopRequested();
    if (!keys_.empty() && keys_.front().at <= now_) {
      busy_polls_ = 0;
      return true;
    }
    foundNothing();
    return false;
  }

  // ---- Clock ----
  Nanos now() override { return now_; }
  Nanos wallOffset() const override { return wall_offset_; }
  std::tm civilTime(std::int64_t epoch_seconds) const override {
    const time_t t = static_cast<time_t>(epoch_seconds);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    return utc;
  }

  // ---- SoundOutput ----
  void play(const SoundEvent& event) override {
    sound_events_.push_back(event);
    if (event.kind == SoundEvent::Kind::Beep) {
      sounds_.push_back({event.start, event.hz, event.length, true});
    } else if (event.kind == SoundEvent::Kind::Tone) {
      sounds_.push_back({event.start, event.hz, event.length, false});
    }
  }
  bool playsMusic() const override { return music_heard_; }

  // ---- Printers ----
  std::unique_ptr<PrinterDevice> open(int number) override {
    if (number < 1 || number > 3) RaiseError(err::kBadFileName, "no such printer");
    return std::make_unique<SimPrinter>(printers_[number]);
  }

  // ---- Diagnostics ----
  void logError(const PlatformError& error) override { errors_logged_.push_back(error); }
  void noteForExit(std::string text) override { exit_notes_.push_back(std::move(text)); }
  // A fault of the program fails the test that ran into it.
  void programFault(std::string text) override { throw std::logic_error("program fault: " + text); }

  // ---- taking part in waits: the scripted keys and the peers' actions ----
  void prepareWait(WaitList& list) override {
    if (!keys_.empty() && keys_.front().at > now_) list.wakeBy(keys_.front().at);  // keys come in order
    list.wakeBy(line1_.nextAction());
    list.wakeBy(line2_.nextAction());
  }
  void serviceWait(const WaitList&) override {
    line1_.runDueActions();
    line2_.runDueActions();
  }

  // ---- WaitBlocker: the virtual clock ----
  // Moves the clock to `until` when that lies within the run's horizon; otherwise control goes
  // back to the test (the clock first moving to the horizon when the run lets it run on).
  void block(WaitList&, Nanos until) override {
    busy_polls_ = 0;
    if (until == kForever || until > horizon_) {
      if (until != kForever || run_clock_while_idle_) now_ = std::max(now_, horizon_ == kForever ? now_ : horizon_);
      yieldToTest();
      return;
    }
    now_ = std::max(now_, until);
  }

  void foundNothing() {
    if (++busy_polls_ < kBusyPollLimit) return;
    busy_polls_ = 0;
    throw SimBusyLoop("the program polled " + std::to_string(kBusyPollLimit) +
                      " times in a row without finding anything and without waiting (a busy loop); it stopped at "
                      "virtual time " + std::to_string(now_ / 1'000'000) + " ms with this screen:\n" + screenDump());
  }

  std::string screenDump() const {
    std::string out;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      char num[8];
      std::snprintf(num, sizeof num, "%2d|", r);
      out += num;
      out += Cp437ToUtf8(screen_.rowText(r));
      out += "|\n";
    }
    return out;
  }

  // ---- running the program ----
  void start(std::function<void(Platform&)> program) {
    if (thread_.joinable()) throw std::logic_error("the program is already started");
    thread_ = std::thread([this, program = std::move(program)] {
      {
        std::unique_lock lk(m_);
        cv_.wait(lk, [&] { return program_turn_; });
      }
      try {
        if (!stop_) program(platform_);
      } catch (const ProgramExit& e) {
        exit_code_ = e.code;
      } catch (const SimStop&) {
      } catch (...) {
        error_ = std::current_exception();
      }
      std::unique_lock lk(m_);
      finished_ = true;
      program_turn_ = false;
      cv_.notify_all();
    });
  }

  void run(Nanos limit, bool clock_runs) {
    if (!thread_.joinable()) throw std::logic_error("no program started");
    if (finished_) return;
    horizon_ = (limit >= kForever - now_) ? kForever : now_ + limit;
    run_clock_while_idle_ = clock_runs;
    std::unique_lock lk(m_);
    program_turn_ = true;
    cv_.notify_all();
    if (!cv_.wait_for(lk, std::chrono::seconds(120), [&] { return !program_turn_; })) {
      std::fprintf(stderr, "simulated program did not come to rest within 120 s (a loop that calls nothing of the platform?)\n");
      std::abort();
    }
    if (error_) {
      std::exception_ptr e = error_;
      error_ = nullptr;
      std::rethrow_exception(e);
    }
  }

  void yieldToTest() {
    std::unique_lock lk(m_);
    program_turn_ = false;
    cv_.notify_all();
    cv_.wait(lk, [&] { return program_turn_; });
    if (stop_) throw SimStop{};
  }

  void stopProgram() {
    if (!thread_.joinable()) return;
    {
      std::unique_lock lk(m_);
      stop_ = true;
      program_turn_ = true;
      cv_.notify_all();
    }
    thread_.join();
  }

  void setClockStart(std::int64_t epoch_seconds) {
    // The wall clock at virtual time 0, so that now_ shows that time of day.
    wall_offset_ = epoch_seconds * kNanosPerSecond;
  }

  struct Key {
    Nanos at;
    std::string text;
  };

  std::filesystem::path folder_;
  FaultInjector faults_;
  SimLine line1_;
  SimLine line2_;
  std::unique_ptr<SerialDevice> owned_devices_[3];  // before the port, which may close them
  WaitCore waits_;
  Sound sound_;
  TextScreen screen_;
  SerialPort serial_;
  Disk disk_;
  bool music_heard_ = true;
  Channels channels_;
  Platform platform_;

  Nanos now_ = 0;
  Nanos wall_offset_ = EpochSecondsOf(2026, 12, 20, 12, 0, 0) * kNanosPerSecond;
  Nanos horizon_ = kForever;
  bool run_clock_while_idle_ = false;
  long busy_polls_ = 0;
  std::deque<Key> keys_;
  std::vector<SimSound> sounds_;
  std::vector<SoundEvent> sound_events_;
  SimPrinterState printers_[4];
  std::vector<PlatformError> errors_logged_;
  std::vector<std::string> exit_notes_;

  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool program_turn_ = false;
  bool stop_ = false;
  bool finished_ = false;
  int exit_code_ = -1;
  std::exception_ptr error_;
};

// ---- SimPlatform ----

SimPlatform::SimPlatform() : world_(std::make_unique<SimWorld>()) {}
SimPlatform::~SimPlatform() = default;

Platform& SimPlatform::platform() { return world_->platform_; }
TextScreen& SimPlatform::screen() { return world_->screen_; }
SimLine& SimPlatform::com1() { return world_->line1_; }
SimLine& SimPlatform::com2() { return world_->line2_; }
SimPrinterState& SimPlatform::printer(int n) { return world_->printers_[std::clamp(n, 1, 3)]; }
FaultInjector& SimPlatform::faults() { return world_->faults_; }
const std::filesystem::path& SimPlatform::diskFolder() const { return world_->folder_; }
const std::vector<SimSound>& SimPlatform::sounds() const { return world_->sounds_; }
int SimPlatform::beeps() const {
  return static_cast<int>(std::count_if(world_->sounds_.begin(), world_->sounds_.end(),
                                        [](const SimSound& s) { return s.beep; }));
}
const std::vector<SoundEvent>& SimPlatform::soundEvents() const { return world_->sound_events_; }
void SimPlatform::setMusicHeard(bool heard) { world_->music_heard_ = heard; }
void SimPlatform::signal(int number) { world_->waits_.requestStop(number); }
void SimPlatform::clearSounds() {
  world_->sounds_.clear();
  world_->sound_events_.clear();
}

void SimPlatform::setDevice(int port, SerialDevice& device) { world_->serial_.setDevice(port, device); }
void SimPlatform::setDevice(int port, std::unique_ptr<SerialDevice> device) {
  const int slot = port == 2 ? 2 : 1;
  world_->serial_.setDevice(slot, *device);
  world_->owned_devices_[slot] = std::move(device);
}
void SimPlatform::addParticipant(WaitParticipant& participant) { world_->waits_.addParticipant(participant); }
Clock& SimPlatform::clock() { return *world_; }
Events& SimPlatform::waits() { return world_->waits_; }
Nanos SimPlatform::now() const { return world_->now_; }
const std::vector<PlatformError>& SimPlatform::errorsLogged() const { return world_->errors_logged_; }
const std::vector<std::string>& SimPlatform::exitNotes() const { return world_->exit_notes_; }

void SimPlatform::setClockStart(int hour, int minute, int second, int month, int day, int year) {
  world_->setClockStart(EpochSecondsOf(year, month, day, hour, minute, second));
}

void SimPlatform::press(std::string_view name, Nanos delay) {
  std::string text = KeyTextForName(name);
  if (text.empty()) throw std::invalid_argument("unknown key name: " + std::string(name));
  pressKeyText(text, delay);
}

void SimPlatform::type(std::string_view text, Nanos delay) {
  for (char c : text) pressKeyText(std::string(1, c), delay);
}

void SimPlatform::pressKeyText(const std::string& key_text, Nanos delay) {
  Nanos at = world_->now_ + delay;
  if (!world_->keys_.empty()) at = std::max(at, world_->keys_.back().at);
  world_->keys_.push_back({at, key_text});
}

std::size_t SimPlatform::keysPending() const { return world_->keys_.size(); }

void SimPlatform::start(std::function<void(Platform&)> program) { world_->start(std::move(program)); }
void SimPlatform::runUntilIdle(Nanos limit) { world_->run(limit, false); }
void SimPlatform::runFor(Nanos span) { world_->run(span, true); }
void SimPlatform::stop() { world_->stopProgram(); }
bool SimPlatform::ended() const { return world_->finished_; }
int SimPlatform::exitCode() const { return world_->exit_code_; }

std::string SimPlatform::dump() const { return world_->screenDump(); }

}  // namespace zarnok
