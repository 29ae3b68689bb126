// A serial line that is a file descriptor (a tty, a pty master, a TCP socket): non-blocking
// receive, a transmit that never deadlocks against a peer that writes while we write, and the
// "nobody on the line" state of a peer that has gone away.
//
// What arrives while a transmit waits is kept in a holding buffer. A line that holds its sender
// back (a pty, a socket) stops reading when that is full, so nothing is lost; a real serial line
// loses what comes next, and says so (takeOverrun), as it does for the overruns its driver counts.
//
// A line may read ahead (a socket: setReadAhead): one read takes up to that much into the same
// buffer, and the port's refills are served from there.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/receive_queue.h"
#include "platform/serial.h"

namespace zarnok {

class FdSerialLine : public SerialDevice {
 public:
  // A transmit that makes no progress for this long raises 24.
  static constexpr std::chrono::milliseconds kDefaultStallTimeout{10000};
  // Bytes kept from the peer while a transmit waits.
  static constexpr std::size_t kStashLimit = 1 << 20;
  // A descriptor that reports a hang-up is left out of waits for this long before it is
  // watched again.
  static constexpr Nanos kHangUpRetry = 100'000'000;
  // A read that found everything the descriptor had is not repeated for this many looks,
  // unless a wait comes first.
  static constexpr int kDrainedLooks = 8;

  bool isOpen() const override { return fd_ >= 0; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override;
  void transmit(std::string_view bytes) override;
  void setBreak(bool on) override;
  bool transmitterEmpty() override;
  // -1 once the peer has gone, so nobody waits on a descriptor that is always "ready".
  int pollFd() const override { return peer_gone_ ? -1 : fd_; }
  bool canOverrun() const override { return can_overrun_; }
  bool takeOverrun() override;
  void prepareWait(WaitList& list, bool want_input) override;
  void serviceWait(const WaitList& list) override;

  // True once the other end has gone away (until the line is opened again).
  bool peerGone() const { return peer_gone_; }
  // The bits of each byte that pass the line both ways (0xFF: all). A pseudo-terminal has no
  // framing of its own: with 7 data bits it is given 0x7F, so the 8th bit is lost as on a
  // 7-bit line.
  void setDataMask(std::uint8_t mask) { data_mask_ = mask; }
  void setStallTimeout(std::chrono::milliseconds timeout) { stall_timeout_ = timeout; }

 protected:
  FdSerialLine() = default;
  FdSerialLine(const FdSerialLine&) = delete;
  FdSerialLine& operator=(const FdSerialLine&) = delete;

  // Starts using `fd` (made non-blocking here) with an empty stash and a peer present.
  void attach(int fd);
  // Stops using the descriptor and returns it (the caller closes it or keeps it); -1 if none.
  int detach();
  int fd() const { return fd_; }
  // Drops whatever has arrived and not been read yet.
  void discardInput();
  // A line that loses what finds no room (a real serial port); the default holds back.
  void setCanOverrun(bool on) { can_overrun_ = on; }
  // The speed bytes leave at, for the waits on the transmitter (0: unknown).
  void setLineSpeed(long bits_per_second) { speed_ = bits_per_second; }
  // Reads take up to this many bytes ahead of the port (0, the default: only what the port
  // asks for, so a pty's sender is held back by the port's own buffer).
  void setReadAhead(std::size_t bytes) { read_ahead_ = bytes; }
  // Bytes the driver counts as lost so far (0 where it counts none); compared between reads.
  virtual long driverOverruns() { return 0; }

  // Called before each transmit (a tty waits for clear-to-send here).
  virtual void beforeTransmit() {}
  // One write attempt; a socket overrides this so a closed peer cannot raise SIGPIPE.
  virtual ssize_t writeSome(const void* data, std::size_t size);

 private:
  void markPeerGone();
  // Reads what has arrived into the stash. Returns false when nothing more can come.
  bool stashIncoming();
  // One read attempt into `dst`: bytes read, 0 when nothing is there or the peer has gone.
  std::size_t readSome(std::uint8_t* dst, std::size_t max);
  // Blocks until the descriptor can take more bytes or the deadline passes (then raises 24).
  void waitWritable(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  bool peer_gone_ = false;
  bool can_overrun_ = false;
  bool overrun_ = false;
  long driver_overruns_ = 0;
  long speed_ = 0;
  Nanos quiet_until_ = 0;  // a hung-up descriptor is left out of waits until then
  int input_slot_ = -1;
  // What has been read and not yet received: read ahead, or kept while a transmit waited.
  ReceiveQueue incoming_;
  std::size_t read_ahead_ = 0;
  // A read found everything the descriptor had (it came back short or empty). Reading again
  // at once could only fail, so until the next wait, or a few looks later for a caller that
  // does not wait, it is not tried.
  int drained_looks_ = 0;
  std::chrono::milliseconds stall_timeout_ = kDefaultStallTimeout;
  std::uint8_t data_mask_ = 0xFF;
};

// The mask of a line with `data_bits` data bits (5 to 8).
std::uint8_t DataMaskFor(int data_bits);

}  // namespace zarnok
