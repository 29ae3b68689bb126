#include "platform/sim/sim_platform.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/key_names.h"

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

class SimWorld final : public Keyboard, public Events, public Clock, public ToneSink, public Printers {
 public:
  SimWorld()
      : folder_(MakeTempFolder()),
        line1_(*this, "COM1 (simulated)"),
        line2_(*this, "COM2 (simulated)"),
        sound_(*this, *this),
        screen_(&sound_),
        serial_(line1_, line2_, faults_),
        disk_(AllDrivesIn(folder_)),
        channels_(serial_, *this, disk_, faults_),
        platform_{screen_, *this, sound_, *this, *this, serial_, disk_, channels_, faults_} {}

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
    waitFor(kForever, [&] { return keyWaiting(); });
    return poll();
  }
  bool keyWaiting() override { return !keys_.empty() && keys_.front().at <= now_; }

  // ---- Events ----
  void waitForInput(Nanos deadline) override {
    waitFor(deadline, [&] {
      if (keyWaiting()) return true;
      if (!serial_.isOpen()) return false;
      serial_.pump();
      return serial_.buffered() > 0;
    });
  }

  // ---- Clock ----
  Nanos now() override { return now_; }
  void sleepUntil(Nanos deadline) override {
    waitFor(deadline, [] { return false; });
  }
  std::string timeOfDay() override {
    const long long secs = start_seconds_ + now_ / kNanosPerSecond;
    const long long day = secs % 86400;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", day / 3600, (day / 60) % 60, day % 60);
    return buf;
  }
  std::string date() override {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", month_, mday_, year_);
    return buf;
  }

  // ---- ToneSink ----
  void beep() override { sounds_.push_back({now_, 0, 0}); }
  void tone(double hz, Nanos start, Nanos duration) override { sounds_.push_back({start, hz, duration}); }

  // ---- Printers ----
  std::unique_ptr<PrinterDevice> open(int number) override {
    if (number < 1 || number > 3) RaiseError(err::kBadFileName, "no such printer");
    return std::make_unique<SimPrinter>(printers_[number]);
  }

  // ---- the waits ----
  // Returns when ready() holds or the deadline has passed, moving the virtual clock to the next
  // scheduled key or byte meanwhile. With nothing scheduled, control goes back to the test.
  template <class Ready>
  void waitFor(Nanos deadline, Ready ready) {
    for (;;) {
      if (ready() || now_ >= deadline) return;
      const Nanos next = std::min(deadline, nextScheduled());
      if (next == kForever || next > horizon_) {
        if (next == kForever && !run_clock_while_idle_) {
          yieldToTest();
          continue;
        }
        if (now_ < horizon_) now_ = horizon_;
        yieldToTest();
        continue;
      }
      now_ = std::max(now_, next);
    }
  }

  Nanos nextScheduled() const {
    Nanos next = kForever;
    for (const Key& k : keys_) {
      if (k.at > now_) next = std::min(next, k.at);
      break;  // keys are taken in order: only the first one matters
    }
    if (line1_.isOpen()) next = std::min(next, line1_.nextArrival());
    if (line2_.isOpen()) next = std::min(next, line2_.nextArrival());
    return next;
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
      std::fprintf(stderr, "simulated program did not come to rest within 120 s (busy loop?)\n");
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

  struct Key {
    Nanos at;
    std::string text;
  };

  std::filesystem::path folder_;
  FaultInjector faults_;
  SimLine line1_;
  SimLine line2_;
  Sound sound_;
  TextScreen screen_;
  SerialPort serial_;
  Disk disk_;
  Channels channels_;
  Platform platform_;

  Nanos now_ = 0;
  Nanos horizon_ = kForever;
  bool run_clock_while_idle_ = false;
  long long start_seconds_ = 12 * 3600;
  int month_ = 12, mday_ = 20, year_ = 2026;
  std::deque<Key> keys_;
  std::vector<SimSound> sounds_;
  SimPrinterState printers_[4];

  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  bool program_turn_ = false;
  bool stop_ = false;
  bool finished_ = false;
  int exit_code_ = -1;
  std::exception_ptr error_;
};

// ---- SimLine ----

void SimLine::send(std::string_view bytes, Nanos delay) {
  const Nanos at = world_.now() + delay;
  // Keep arrivals in time order.
  auto pos = std::upper_bound(incoming_.begin(), incoming_.end(), at,
                              [](Nanos t, const Arrival& a) { return t < a.at; });
  std::vector<Arrival> add;
  add.reserve(bytes.size());
  for (char c : bytes) add.push_back({at, static_cast<std::uint8_t>(c)});
  incoming_.insert(pos, add.begin(), add.end());
}

void SimLine::open(const SerialParams& params) {
  if (!present_) RaiseError(err::kDeviceUnavailable, "no serial line");
  open_ = true;
  params_ = params;
  std::string desc = "COM" + std::to_string(params.port) + ":" + std::to_string(params.speed) + "," +
                     params.parity + "," + std::to_string(params.data_bits) + "," +
                     std::to_string(params.stop_bits);
  events_.push_back({world_.now(), SimLineEvent::Kind::Open, desc});
}

void SimLine::close() {
  if (!open_) return;
  open_ = false;
  if (break_on_) {
    break_on_ = false;
    events_.push_back({world_.now(), SimLineEvent::Kind::BreakOff, {}});
  }
  events_.push_back({world_.now(), SimLineEvent::Kind::Close, {}});
}

std::size_t SimLine::receive(std::uint8_t* dst, std::size_t max) {
  if (!open_) return 0;
  std::size_t n = 0;
  const Nanos now = world_.now();
  while (n < max && !incoming_.empty() && incoming_.front().at <= now) {
    dst[n++] = incoming_.front().byte;
    incoming_.pop_front();
  }
  return n;
}

void SimLine::transmit(std::string_view bytes) {
  if (!open_) RaiseError(err::kBadFileNumber, "line not open");
  written_.append(bytes);
  if (!events_.empty() && events_.back().kind == SimLineEvent::Kind::Write && events_.back().at == world_.now()) {
    events_.back().data.append(bytes);
  } else {
    events_.push_back({world_.now(), SimLineEvent::Kind::Write, std::string(bytes)});
  }
  if (loopback_) send(bytes);
  if (responder_) responder_(*this, bytes);
}

void SimLine::setBreak(bool on) {
  if (on == break_on_) return;
  break_on_ = on;
  events_.push_back({world_.now(), on ? SimLineEvent::Kind::BreakOn : SimLineEvent::Kind::BreakOff, {}});
}

Nanos SimLine::nextArrival() const {
  // Arrivals are kept in time order; a flood may leave very many of them already due.
  const auto next = std::upper_bound(incoming_.begin(), incoming_.end(), world_.now(),
                                     [](Nanos t, const Arrival& a) { return t < a.at; });
  return next == incoming_.end() ? kForever : next->at;
}

bool SimLine::hasDueBytes() const { return !incoming_.empty() && incoming_.front().at <= world_.now(); }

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
                                        [](const SimSound& s) { return s.hz == 0; }));
}
Nanos SimPlatform::now() const { return world_->now_; }

void SimPlatform::setClockStart(int hour, int minute, int second, int month, int day, int year) {
  world_->start_seconds_ = hour * 3600LL + minute * 60LL + second;
  world_->month_ = month;
  world_->mday_ = day;
  world_->year_ = year;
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

std::string SimPlatform::dump() const {
  std::string out;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    char num[8];
    std::snprintf(num, sizeof num, "%2d|", r);
    out += num;
    out += Cp437ToUtf8(world_->screen_.rowText(r));
    out += "|\n";
  }
  return out;
}

}  // namespace zarnok
