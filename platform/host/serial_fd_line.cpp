#include "platform/host/serial_fd_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/error.h"

namespace zarnok {

namespace {

// Errors that mean the other end is no longer there: a pty whose slave side has closed, a
// hung-up tty, a reset or broken connection.
bool PeerGoneErrno(int e) {
  return e == EIO || e == ECONNRESET || e == EPIPE || e == ENOTCONN || e == ETIMEDOUT ||
         e == ECONNABORTED || e == EHOSTUNREACH || e == ENETUNREACH || e == ENETRESET;
}

int MillisUntil(std::chrono::steady_clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

void FdSerialLine::attach(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  fd_ = fd;
  peer_gone_ = false;
  overrun_ = false;
  quiet_until_ = 0;
  incoming_.clear();
  drained_looks_ = 0;
  driver_overruns_ = driverOverruns();
}

int FdSerialLine::detach() {
  const int fd = fd_;
  fd_ = -1;
  peer_gone_ = false;
  incoming_.clear();
  return fd;
}

void FdSerialLine::discardInput() {
  incoming_.clear();
  drained_looks_ = 0;
  if (fd_ < 0 || peer_gone_) return;
  tcflush(fd_, TCIFLUSH);  // fails harmlessly on a socket; the reads below empty it
  std::uint8_t scratch[4096];
  // Bounded, so a peer that never stops writing cannot hold us here.
  for (int i = 0; i < 64 && readSome(scratch, sizeof scratch) > 0; ++i) {
  }
}

void FdSerialLine::markPeerGone() {
  peer_gone_ = true;
}

std::size_t FdSerialLine::readSome(std::uint8_t* dst, std::size_t max) {
  if (fd_ < 0 || peer_gone_ || max == 0) return 0;
  if (drained_looks_ > 0) {
    --drained_looks_;
    return 0;
  }
  for (;;) {
    const ssize_t n = ::read(fd_, dst, max);
    if (n > 0) {
      if (static_cast<std::size_t>(n) < max) drained_looks_ = kDrainedLooks;
      return static_cast<std::size_t>(n);
    }
    if (n == 0) {  // end of file: the connection or the tty has been hung up
      markPeerGone();
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      drained_looks_ = kDrainedLooks;
      return 0;
    }
    if (PeerGoneErrno(errno)) {
      markPeerGone();
      return 0;
    }
    RaiseError(err::kDeviceIoError, std::string("serial read: ") + std::strerror(errno));
  }
}

std::size_t FdSerialLine::receive(std::uint8_t* dst, std::size_t max) {
  std::size_t got = incoming_.take(dst, max);
  if (got < max && read_ahead_ > 0) {
    // Everything read ahead has been taken: one large read, and the port is served from it.
    incoming_.fill(read_ahead_, [&](std::uint8_t* at, std::size_t room) { return readSome(at, room); });
    got += incoming_.take(dst + got, max - got);
  } else if (got < max) {
    const std::size_t n = readSome(dst + got, max - got);
    got += n;
    if (n > 0 && can_overrun_) {
      const long lost = driverOverruns();
      if (lost != driver_overruns_) overrun_ = true;
      driver_overruns_ = lost;
    }
  }
  if (data_mask_ != 0xFF) {
    for (std::size_t i = 0; i < got; ++i) dst[i] &= data_mask_;
  }
  return got;
}

bool FdSerialLine::takeOverrun() {
  const bool was = overrun_;
  overrun_ = false;
  return was;
}

bool FdSerialLine::stashIncoming() {
  for (;;) {
    if (incoming_.size() >= kStashLimit) {
      if (!can_overrun_) return !peer_gone_;  // the sender waits in the kernel
      // A real line: what finds no room is lost.
      std::uint8_t scratch[4096];
      if (readSome(scratch, sizeof scratch) == 0) return !peer_gone_;
      overrun_ = true;
      continue;
    }
    const std::size_t n = incoming_.fill(kStashLimit, [&](std::uint8_t* at, std::size_t room) { return readSome(at, room); });
    if (n == 0) return !peer_gone_;
  }
}

ssize_t FdSerialLine::writeSome(const void* data, std::size_t size) { return ::write(fd_, data, size); }

void FdSerialLine::waitWritable(std::chrono::steady_clock::time_point deadline) {
  const int wait_ms = MillisUntil(deadline);
  if (wait_ms == 0) RaiseError(err::kDeviceTimeout, "serial line stalled: " + describe());
  // Reading stops once the holding buffer is full on a line that holds its sender back.
  const bool take_input = can_overrun_ || incoming_.size() < kStashLimit;
  pollfd p{fd_, static_cast<short>(POLLOUT | (take_input ? POLLIN : 0)), 0};
  const int ready = ::poll(&p, 1, wait_ms);
  if (ready < 0 && errno != EINTR) RaiseError(err::kDeviceIoError, std::string("poll: ") + std::strerror(errno));
  // Take in what the peer sends meanwhile, so a peer blocked on its own write gets unstuck.
  if (ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
    drained_looks_ = 0;
    stashIncoming();
  }
}

void FdSerialLine::transmit(std::string_view bytes) {
  if (fd_ < 0) RaiseError(err::kBadFileNumber, "serial line not open");
  if (peer_gone_ || bytes.empty()) return;
  std::string masked;
  if (data_mask_ != 0xFF) {
    masked.assign(bytes);
    for (char& c : masked) c = static_cast<char>(static_cast<std::uint8_t>(c) & data_mask_);
    bytes = masked;
  }
  beforeTransmit();
  std::size_t done = 0;
  auto deadline = std::chrono::steady_clock::now() + stall_timeout_;
  while (done < bytes.size() && !peer_gone_) {
    const ssize_t n = writeSome(bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      deadline = std::chrono::steady_clock::now() + stall_timeout_;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
      waitWritable(deadline);
    } else if (PeerGoneErrno(errno)) {
      markPeerGone();  // nobody on the line: the rest goes nowhere
    } else {
      RaiseError(err::kDeviceIoError, std::string("serial write: ") + std::strerror(errno));
    }
  }
}

std::uint8_t DataMaskFor(int data_bits) {
  return data_bits >= 8 ? 0xFF : static_cast<std::uint8_t>((1u << std::max(data_bits, 5)) - 1);
}

void FdSerialLine::setBreak(bool on) {
  if (fd_ >= 0) ioctl(fd_, on ? TIOCSBRK : TIOCCBRK);  // a line without a break state ignores it
}

bool FdSerialLine::transmitterEmpty() {
  if (fd_ < 0 || peer_gone_) return true;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0) return true;
  return queued == 0;
}

void FdSerialLine::prepareWait(WaitList& list, bool want_input) {
  input_slot_ = -1;
  if (fd_ < 0 || peer_gone_) return;
  if (want_input) {
    if (list.now() >= quiet_until_) {
      input_slot_ = list.watch(fd_, kFdReadable);
    } else {
      list.wakeBy(quiet_until_);
    }
  }
  if (!Names(list.wanted(), Wake::TransmitterEmpty)) return;
  int queued = 0;
  if (ioctl(fd_, TIOCOUTQ, &queued) != 0 || queued <= 0) return;
  // Nothing says when the output queue runs dry: look again when it should have at the line's
  // speed (ten bits a byte), and at least every tick on a line of unknown speed.
  Nanos drain = kTick;
  if (speed_ > 0) drain = std::min(kTick, static_cast<Nanos>(queued) * 10 * kNanosPerSecond / speed_);
  list.wakeAfter(std::max<Nanos>(drain, 1'000'000));
}

void FdSerialLine::serviceWait(const WaitList& list) {
  drained_looks_ = 0;  // time has passed: more may have come
  const unsigned ev = list.revents(input_slot_);
  if ((ev & kFdReadable) == 0 && (ev & (kFdHangUp | kFdError)) != 0) {
    // Nobody on the other end for now: look again a little later rather than spin on it.
    quiet_until_ = list.now() + kHangUpRetry;
  }
}

}  // namespace zarnok
