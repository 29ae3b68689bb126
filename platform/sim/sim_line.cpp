#include "platform/sim/sim_line.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/error.h"

namespace zarnok {

namespace {

constexpr char kXon = 17;
constexpr char kXoff = 19;
// Stream bytes already on their way when the program's XOFF comes still arrive, up to this many.
constexpr std::size_t kInFlightLimit = 64 * 1024;

}  // namespace

void SimLine::send(std::string_view bytes, Nanos delay) {
  if (bytes.empty()) return;
  incoming_[clock_.now() + std::max<Nanos>(0, delay)].append(bytes);
  pending_ += bytes.size();
}

void SimLine::setSource(Source source, double bytes_per_second, bool honours_xoff) {
  source_ = std::move(source);
  source_rate_ = bytes_per_second;
  source_honours_xoff_ = honours_xoff;
  source_next_ = clock_.now() + streamInterval();
}

void SimLine::stream(std::string text, double bytes_per_second, bool honours_xoff) {
  auto rest = std::make_shared<std::string>(std::move(text));
  auto taken = std::make_shared<std::size_t>(0);
  setSource(
      [rest, taken](std::size_t max) {
        const std::string piece = rest->substr(*taken, max);
        *taken += piece.size();
        return piece;
      },
      bytes_per_second, honours_xoff);
}

Nanos SimLine::streamInterval() const {
  if (source_rate_ <= 0) return 1;
  return std::max<Nanos>(1, static_cast<Nanos>(std::llround(static_cast<double>(kNanosPerSecond) / source_rate_)));
}

void SimLine::after(Nanos delay, Action action) {
  actions_.emplace(clock_.now() + std::max<Nanos>(0, delay), std::move(action));
}

void SimLine::runDueActions() {
  const Nanos now = clock_.now();
  while (!actions_.empty() && actions_.begin()->first <= now) {
    auto node = actions_.extract(actions_.begin());
    node.mapped()(*this);
  }
}

void SimLine::setPollHooks(std::function<void()> found_nothing, std::function<void()> found_something) {
  found_nothing_ = std::move(found_nothing);
  found_something_ = std::move(found_something);
}

Nanos SimLine::nextArrival() const {
  const auto next = incoming_.upper_bound(clock_.now());
  return next == incoming_.end() ? kForever : next->first;
}

void SimLine::open(const SerialParams& params) {
  if (!present_) RaiseError(err::kDeviceUnavailable, "no serial line");
  open_ = true;
  params_ = params;
  std::string desc = "COM" + std::to_string(params.port) + ":" + std::to_string(params.speed) + "," +
                     params.parity + "," + std::to_string(params.data_bits) + "," +
                     std::to_string(params.stop_bits);
  events_.push_back({clock_.now(), SimLineEvent::Kind::Open, desc});
}

void SimLine::close() {
  if (!open_) return;
  open_ = false;
  if (break_on_) {
    break_on_ = false;
    events_.push_back({clock_.now(), SimLineEvent::Kind::BreakOff, {}});
  }
  events_.push_back({clock_.now(), SimLineEvent::Kind::Close, {}});
}

std::size_t SimLine::takeScheduled(std::uint8_t* dst, std::size_t max, Nanos now) {
  std::size_t n = 0;
  while (n < max && !incoming_.empty() && incoming_.begin()->first <= now) {
    const std::string& segment = incoming_.begin()->second;
    const std::size_t take = std::min(max - n, segment.size() - front_taken_);
    std::memcpy(dst + n, segment.data() + front_taken_, take);
    n += take;
    front_taken_ += take;
    if (front_taken_ == segment.size()) {
      incoming_.erase(incoming_.begin());
      front_taken_ = 0;
    }
  }
  pending_ -= n;
  return n;
}

std::size_t SimLine::takeStreamed(std::uint8_t* dst, std::size_t max, Nanos now) {
  if (!source_ || max == 0 || source_next_ > now || (xoff_ && source_honours_xoff_)) return 0;
  const Nanos interval = streamInterval();
  const auto due = static_cast<std::size_t>((now - source_next_) / interval) + 1;
  const std::string piece = source_(std::min(max, due));
  if (piece.empty()) {
    source_ = nullptr;  // the stream has ended
    return 0;
  }
  const std::size_t n = std::min({piece.size(), max, due});
  std::memcpy(dst, piece.data(), n);
  source_next_ += static_cast<Nanos>(n) * interval;
  return n;
}

std::size_t SimLine::receive(std::uint8_t* dst, std::size_t max) {
  runDueActions();
  if (!open_) return 0;
  const Nanos now = clock_.now();
  std::size_t n = takeScheduled(dst, max, now);
  n += takeStreamed(dst + n, max - n, now);
  if (n == 0) {
    if (found_nothing_) found_nothing_();
  } else if (found_something_) {
    found_something_();
  }
  return n;
}

void SimLine::noteFlowControl(std::string_view bytes) {
  const auto last = bytes.find_last_of(std::string_view("\x11\x13", 2));
  if (last == std::string_view::npos) return;
  const bool xoff = bytes[last] == kXoff;
  const Nanos now = clock_.now();
  if (xoff && !xoff_ && source_ && source_honours_xoff_ && source_next_ <= now) {
    // What the remote had already sent before it saw the XOFF still comes in.
    std::string in_flight(kInFlightLimit, '\0');
    const std::size_t n = takeStreamed(reinterpret_cast<std::uint8_t*>(in_flight.data()), in_flight.size(), now);
    in_flight.resize(n);
    send(in_flight);
  }
  if (!xoff && xoff_ && source_next_ < now) source_next_ = now + streamInterval();
  xoff_ = xoff;
}

void SimLine::transmit(std::string_view bytes) {
  if (!open_) RaiseError(err::kBadFileNumber, "line not open");
  const Nanos now = clock_.now();
  written_.append(bytes);
  if (!events_.empty() && events_.back().kind == SimLineEvent::Kind::Write && events_.back().at == now) {
    events_.back().data.append(bytes);
  } else {
    events_.push_back({now, SimLineEvent::Kind::Write, std::string(bytes)});
  }
  if (tx_rate_ > 0) {
    tx_done_ = std::max(tx_done_, now) +
               static_cast<Nanos>(static_cast<double>(bytes.size()) * static_cast<double>(kNanosPerSecond) / tx_rate_);
  }
  noteFlowControl(bytes);
  if (loopback_) send(bytes);
  if (responder_) responder_(*this, bytes);
}

void SimLine::setBreak(bool on) {
  if (on == break_on_) return;
  break_on_ = on;
  events_.push_back({clock_.now(), on ? SimLineEvent::Kind::BreakOn : SimLineEvent::Kind::BreakOff, {}});
}

bool SimLine::transmitterEmpty() {
  const bool empty = !transmitter_busy_ && clock_.now() >= tx_done_;
  if (!empty && found_nothing_) found_nothing_();
  return empty;
}

void SimLine::prepareWait(WaitList& list, bool want_input) {
  if (!open_) return;
  if (want_input) {
    if (!incoming_.empty()) list.wakeBy(std::max(incoming_.begin()->first, list.now()));
    if (source_ && !(xoff_ && source_honours_xoff_)) list.wakeBy(std::max(source_next_, list.now()));
  }
  if (Names(list.wanted(), Wake::TransmitterEmpty) && !transmitter_busy_ && tx_done_ > list.now())
    list.wakeBy(tx_done_);
}

void SimLine::serviceWait(const WaitList&) {}

}  // namespace zarnok
