// XMODEM peers on the far end of the simulated line, for the scenario tests: a sender that
// behaves as standard ones do, and a receiver that answers as this program's own receive does.
// Both see the program's bytes a line delay after they were written and answer a line delay
// before the program sees the answer; faults are injected by transmission or by block.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/shared_state.h"
#include "platform/sim/sim_line.h"

namespace zarnok::testing {

inline Nanos Millis(double ms) { return static_cast<Nanos>(ms * 1'000'000); }

// Block `number` (taken modulo 256) around 128 data bytes, built here independently of the
// program.
inline std::string BlockOf(long number, std::string_view data) {
  const int n = static_cast<int>(number % 256);
  std::string b;
  b += kSoh;
  b += static_cast<char>(n);
  b += static_cast<char>(255 - n);
  std::string d(data.substr(0, 128));
  d.resize(128, '\x1A');  // a sender's fill, as lrzsz's
  unsigned sum = 0;
  for (char c : d) sum += static_cast<unsigned char>(c);
  return b + d + static_cast<char>(sum & 0xFF);
}

// What both peers share: the line, its delay, and actions at later virtual times that are
// dropped once the peer has gone.
class LinePeer {
 public:
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

 protected:
  LinePeer(SimLine& line, Clock& clock, Nanos delay) : line_(line), clock_(clock), delay_(delay) {
    line.setResponder([this](SimLine&, std::string_view written) {
      later(delay_, [this, bytes = std::string(written)] { arrive(bytes); });
    });
  }
  virtual ~LinePeer() {
    *alive_ = false;
    line_.setResponder(nullptr);
  }
  // The program's bytes, a line delay after it wrote them.
  virtual void arrive(std::string_view bytes) = 0;
  // Runs `action` after `delay` unless the peer has gone by then.
  void later(Nanos delay, std::function<void()> action) {
    line_.after(delay, [alive = alive_, action = std::move(action)](SimLine&) {
      if (*alive) action();
    });
  }

  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  SimLine& line_;
  Clock& clock_;
  Nanos delay_;
};

// When the program wrote the n-th byte `c` (from 1) on the line, or -1.
inline Nanos WroteAt(const SimLine& line, char c, int n) {
  for (const SimLineEvent& e : line.events()) {
    if (e.kind != SimLineEvent::Kind::Write) continue;
    for (char w : e.data) {
      if (w == c && --n == 0) return e.at;
    }
  }
  return -1;
}

// A sender: it starts at the first NAK, sends the next block on an ACK, the same again on a
// NAK, EOT after the last block, and repeats what it sent after ten silent seconds. It takes
// an answer only when it can be one (a round trip after what it sent), as careful senders do.
class SenderPeer : public LinePeer {
 public:
  SenderPeer(SimLine& line, Clock& clock, std::string data, Nanos delay = Millis(2))
      : LinePeer(line, clock, delay) {
    for (std::size_t at = 0; at < data.size() || (at == 0 && data.empty()); at += 128) {
      blocks_.push_back(BlockOf(static_cast<long>(blocks_.size() + 1), std::string_view(data).substr(at)));
      if (data.empty()) break;
    }
  }
  // The transmission with this number (counted from 1, re-sends included) goes out as `fn`
  // makes it.
  void tamper(int transmission, std::function<std::string(std::string)> fn) { tamper_[transmission] = std::move(fn); }
  // The first answer to this transmission is lost on the line.
  void loseAnswerTo(int transmission) { lost_.insert(transmission); }
  // Sends a cancel (CAN alone by default) in place of this transmission, and stops.
  void cancelAt(int transmission, std::string cancel = std::string(1, kCan)) {
    tamper(transmission, [this, cancel](std::string) {
      cancelled_ = true;
      return cancel;
    });
  }
  // Sends what it has at once, without waiting for the receiver's NAK.
  void startNow() { transmit(); }

  int transmissions() const { return transmissions_; }
  bool finished() const { return finished_; }
  bool cancelled() const { return cancelled_; }
  // The block number (from 1; one past the last for EOT) it is sending.
  std::size_t current() const { return current_ + 1; }
  std::size_t blockCount() const { return blocks_.size(); }

 private:
  void arrive(std::string_view bytes) override {
    for (const char c : bytes) {
      if (finished_ || cancelled_) return;
      if (c == kCan) {
        cancelled_ = true;
        return;
      }
      if (!started_) {
        if (c == kNak) {
          started_ = true;
          transmit();
        }
        continue;
      }
      if (clock_.now() < sent_at_ + 2 * delay_) continue;  // stale: it cannot answer what went last
      if (c != kAck && c != kNak) continue;
      if (lost_.erase(transmissions_) != 0) continue;  // the first answer to it is lost
      if (c == kAck) {
        if (current_ == blocks_.size()) {
          finished_ = true;
          return;
        }
        ++current_;
      }
      transmit();
    }
  }
  void transmit() {
    started_ = true;
    std::string bytes = current_ < blocks_.size() ? blocks_[current_] : std::string(1, kEot);
    const int number = ++transmissions_;
    if (auto t = tamper_.find(number); t != tamper_.end()) bytes = t->second(bytes);
    line_.send(bytes, delay_);
    sent_at_ = clock_.now();
    later(Nanos(10) * kNanosPerSecond, [this, number] {
      if (number == transmissions_ && !finished_ && !cancelled_ && number < 60) transmit();
    });
  }

  std::vector<std::string> blocks_;
  std::size_t current_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  int transmissions_ = 0;
  Nanos sent_at_ = 0;
  std::map<int, std::function<std::string(std::string)>> tamper_;
  std::set<int> lost_;
};

// A receiver that answers as this program's receive does: NAK to start, ACK for a good block,
// ACK and a carriage return and then NAK for a copy of the block it already has, NAK for a bad
// one, ACK for EOT. Its answers can be lost, doubled, or followed by line ends.
class ReceiverPeer : public LinePeer {
 public:
  ReceiverPeer(SimLine& line, Clock& clock, Nanos delay = Millis(2)) : LinePeer(line, clock, delay) {}
  // Asks the sender to start after `after` (the program is holding for the start by then).
  void start(Nanos after = Millis(10)) {
    later(after, [this] {
      gathered_.clear();
      answer(std::string(double_start_ ? 2 : 1, kNak));
    });
  }
  // The answer to the block judged with this number (counted from 1) is lost, or sent twice
  // (the second copy `gap` later), or replaced.
  void loseAnswerTo(int judged) { lost_.insert(judged); }
  void doubleAnswerTo(int judged, Nanos gap = 0) { doubled_[judged] = gap; }
  void answerWith(int judged, std::string bytes) { replaced_[judged] = std::move(bytes); }
  // The answer to the block judged with this number waits until the next block has arrived,
  // then goes out just before that one's, as from a receiver that slept with the block in its
  // buffer while the sender's ten seconds ran out.
  void holdAnswerTo(int judged) { held_.insert(judged); }
  // Added after every answer (a receiver that ends its answers with line ends).
  void setAnswerSuffix(std::string suffix) { suffix_ = std::move(suffix); }
  // The block arriving with this number (counted from 1) was damaged on the line.
  void spoil(int arrival) { spoiled_.insert(arrival); }
  // The answer to a copy of a block it already has comes in two pieces: its first `at` bytes
  // at once, the rest `gap` later.
  void splitDuplicateAnswers(Nanos gap, std::size_t at = 1) {
    split_gap_ = gap;
    split_at_ = at;
  }
  // The NAK that asks for the start comes twice.
  void doubleStart() { double_start_ = true; }
  // After this long without a block it asks again with NAK and a carriage return, as this
  // program's receive does after four silent seconds, and then every ten seconds (0: never).
  void setTimeout(Nanos first) { timeout_ = first; }
  // Never answers again.
  void goSilent() { silent_ = true; }

  // The data of the blocks accepted, in order.
  const std::string& received() const { return received_; }
  bool gotEot() const { return got_eot_; }
  bool cancelled() const { return cancelled_; }
  int judged() const { return judged_; }
  // Every block as it arrived (with its number byte), and when, for checking the wire.
  const std::vector<std::string>& blocks() const { return blocks_; }
  const std::vector<Nanos>& arrivals() const { return arrivals_; }

 private:
  void arrive(std::string_view bytes) override {
    armTimeout(timeout_);  // the silence is counted from the last byte
    for (const char c : bytes) {
      if (got_eot_ || cancelled_) return;
      if (gathered_.empty() && c == kEot) {
        got_eot_ = true;
        judge(std::string(1, kAck));
        continue;
      }
      if (gathered_.empty() && c == kCan) {
        cancelled_ = true;
        return;
      }
      if (gathered_.empty() && c != kSoh) continue;  // not a block start: dropped
      gathered_ += c;
      if (gathered_.size() == 132) {
        blocks_.push_back(gathered_);
        arrivals_.push_back(clock_.now());
        if (spoiled_.count(static_cast<int>(blocks_.size())) != 0) gathered_[60] ^= 0x20;
        judge(verdict());
        gathered_.clear();
      }
    }
  }
  std::string verdict() {
    const auto n = static_cast<unsigned char>(gathered_[1]);
    const auto complement = static_cast<unsigned char>(gathered_[2]);
    unsigned sum = 0;
    for (int i = 3; i < 131; ++i) sum += static_cast<unsigned char>(gathered_[static_cast<std::size_t>(i)]);
    const bool sound = complement == (255 - n) && (sum & 0xFF) == static_cast<unsigned char>(gathered_[131]);
    if (sound && n == static_cast<unsigned char>(expected_ - 1)) return std::string("\x06\r\x15", 3);
    if (!sound || n != expected_) return std::string(1, kNak);
    received_.append(gathered_, 3, 128);
    ++expected_;
    return std::string(1, kAck);
  }
  void judge(std::string reply) {
    const int number = ++judged_;
    if (silent_ || lost_.count(number) != 0) return;
    if (auto r = replaced_.find(number); r != replaced_.end()) reply = r->second;
    if (reply.size() == 1) reply += suffix_;
    if (held_.count(number) != 0) {
      held_reply_ = reply;
      return;
    }
    if (!held_reply_.empty()) {
      answer(held_reply_);
      held_reply_.clear();
      later(Millis(1), [this, reply] { answer(reply); });
      return;
    }
    if (reply.size() == 3 && reply[1] == kCr && split_gap_ > 0) {
      answer(reply.substr(0, split_at_));
      later(split_gap_, [this, rest = reply.substr(split_at_)] { answer(rest); });
    } else {
      answer(reply);
    }
    if (auto d = doubled_.find(number); d != doubled_.end()) {
      later(d->second, [this, reply] { answer(reply); });
    }
  }
  void answer(const std::string& bytes) {
    line_.send(bytes, delay_);
    armTimeout(timeout_);
  }
  void armTimeout(Nanos after) {
    if (timeout_ == 0) return;
    const int generation = ++generation_;
    later(after, [this, generation] {
      if (generation != generation_ || got_eot_ || cancelled_ || silent_) return;
      gathered_.clear();
      line_.send("\x15\r", delay_);
      armTimeout(Nanos(10) * kNanosPerSecond);
    });
  }

  std::string gathered_;
  unsigned char expected_ = 1;
  std::string received_;
  std::vector<std::string> blocks_;
  std::vector<Nanos> arrivals_;
  bool got_eot_ = false;
  bool cancelled_ = false;
  bool silent_ = false;
  int judged_ = 0;
  std::set<int> lost_;
  std::map<int, Nanos> doubled_;
  std::map<int, std::string> replaced_;
  std::set<int> held_;
  std::string held_reply_;
  std::set<int> spoiled_;
  std::string suffix_;
  Nanos split_gap_ = 0;
  std::size_t split_at_ = 1;
  bool double_start_ = false;
  Nanos timeout_ = 0;
  int generation_ = 0;
};

}  // namespace zarnok::testing
