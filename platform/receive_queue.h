// Received bytes that a line has taken in ahead of the serial port. A network line reads its
// socket in large blocks into this queue and hands the bytes on as the port's 4096-byte buffer
// has room, so a flood costs one read per block rather than one per refill of the port's buffer.
// What the queue may hold is bounded by the limit each fill names: a read never asks for more
// than the room left below it, so what does not fit waits in the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zarnok {

// What a network line (a tcp: line, a call of the built-in modem) reads at a time, and so holds
// ahead of the port at most.
inline constexpr std::size_t kNetworkReadAhead = 64 * 1024;

class ReceiveQueue {
 public:
  std::size_t size() const { return tail_ - head_; }
  bool empty() const { return head_ == tail_; }
  void clear() { head_ = tail_ = 0; }

  // Moves up to `max` bytes from the front to `dst`; returns how many.
  std::size_t take(std::uint8_t* dst, std::size_t max) {
    const std::size_t n = max < size() ? max : size();
    if (n == 0) return 0;
    std::memcpy(dst, bytes_.get() + head_, n);
    head_ += n;
    if (head_ == tail_) head_ = tail_ = 0;  // the next fill starts at the front again
    return n;
  }

  // Adds bytes at the back with one call of `read(dst, room)`, where room is what is left below
  // `limit`; `read` returns how many bytes it wrote there (never more than room). Returns that
  // count (0 when the queue already holds `limit` bytes).
  template <typename Read>
  std::size_t fill(std::size_t limit, Read&& read) {
    if (size() >= limit) return 0;
    const std::size_t room = limit - size();
    std::uint8_t* at = reserve(room);
    const std::size_t n = read(at, room);
    tail_ += n < room ? n : room;
    return n < room ? n : room;
  }

 private:
  // Makes `room` bytes free and contiguous at the back.
  std::uint8_t* reserve(std::size_t room) {
    if (capacity_ - tail_ < room && head_ > 0) {
      std::memmove(bytes_.get(), bytes_.get() + head_, size());
      tail_ -= head_;
      head_ = 0;
    }
    if (capacity_ - tail_ < room) {
      std::size_t grown = capacity_ == 0 ? room : capacity_;
      while (grown - tail_ < room) grown *= 2;
      auto bigger = std::make_unique_for_overwrite<std::uint8_t[]>(grown);
      if (tail_ > 0) std::memcpy(bigger.get(), bytes_.get(), tail_);
      bytes_ = std::move(bigger);
      capacity_ = grown;
    }
    return bytes_.get() + tail_;
  }

  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;  // the queued bytes are bytes_[head_, tail_)
  std::size_t tail_ = 0;
};

}  // namespace zarnok
