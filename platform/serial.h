// The serial port: the open string, the 4096-byte receive buffer, the two UART registers the
// program touches, and the device interface behind "COM1:" and "COM2:".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wait_list.h"

namespace zarnok {

class FaultInjector;

// What an open string such as "COM1:300,N,8,1,CS,DS" asks for.
struct SerialParams {
  int port = 1;                // 1 for "COM1:", 2 for "COM2:"
  long speed = 300;            // bits per second
  char parity = 'E';           // 'N', 'E', 'O', 'S' (space) or 'M' (mark)
  int data_bits = 7;           // 5-8
  int stop_bits = 1;           // 1 or 2
  long cts_timeout_ms = 1000;  // CS[n]: wait this long for clear-to-send; 0 = don't wait
  long dsr_timeout_ms = 1000;  // DS[n]: wait for data-set-ready; 0 = don't wait
  long cd_timeout_ms = 0;      // CD[n]: wait for carrier detect; 0 = don't wait
  bool suppress_rts = false;   // RS
  bool line_feed = false;      // LF: a line feed goes out after every carriage return
  bool ascii = false;          // ASC (accepted; bytes still pass unchanged)
  bool parity_check = false;   // PE
  bool operator==(const SerialParams&) const = default;
};

// Parses an open string. Anything it cannot accept (unknown port, speed, parity, data or stop
// bits, option) raises 64 (bad file name).
SerialParams ParseOpenString(std::string_view open_string);

// One host line behind a COM port. Implementations: a tty device, a pty, a program on a pty,
// a TCP connection, a loopback, none; and the simulated lines.
//
// A device takes part in the platform's waits: it names its descriptors and deadlines and is
// serviced when one of them fires, so a device can do work of its own (a connection being made,
// timers) without a thread and without anyone spinning.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Raises 68 when there is no such line, 64 when it refuses the parameters, 24 on a timeout.
  // A device whose open has to wait for something (a connection) may return with opening()
  // true; the port then waits for it (Wake::DeviceEvent) and calls finishOpen().
  virtual void open(const SerialParams& params) = 0;
  // Hangs up (drops DTR and RTS). Never fails.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Takes up to `max` bytes that have arrived; never waits.
  virtual std::size_t receive(std::uint8_t* dst, std::size_t max) = 0;
  // Sends bytes unchanged; waits while the line cannot take them (raises 24 after a long stall,
  // 57 on a line fault). Bytes that arrive meanwhile are kept for receive().
  virtual void transmit(std::string_view bytes) = 0;
  virtual void setBreak(bool on) = 0;
  // Everything written has left the port.
  virtual bool transmitterEmpty() = 0;
  // A descriptor that becomes readable when bytes arrive (host lines), or -1.
  virtual int pollFd() const { return -1; }
  // What stands behind the line, for messages ("loopback", "/dev/ttyS0", "tcp:host:23").
  virtual std::string describe() const = 0;
  // How to dial through the line, for the first screen ("ATDT host:port" for the built-in
  // modem); "" for a line that does not dial.
  virtual std::string dialHint() const { return {}; }
  // The terminal type the line tells the remote the program is ("ANSI" on the built-in
  // modem's telnet calls); "" for a line that tells none.
  virtual std::string_view terminalType() const { return {}; }
  // The wait the port takes part in, for a device that has to wait inside a transmit.
  virtual void setWaits(Events*) {}
  // True when every byte value goes over the line unchanged both ways (a file transfer needs
  // that); false, for instance, on a telnet call whose remote refused BINARY, where a carriage
  // return becomes CR NUL.
  virtual bool carriesEveryByte() const { return true; }
  // Asks the other side once more for a line that carries every byte (telnet: BINARY both
  // ways, which a remote may have turned down while its terminal was in line mode).
  virtual void askForEveryByte() {}

  // --- opening ---------------------------------------------------------------------------------
  // True while an open is still under way (a name being looked up, a connection being made).
  virtual bool opening() const { return false; }
  // Ends an open that was under way: raises its error when it failed. Called once opening() is
  // false; a device that is still opening decides here, blocking for it.
  virtual void finishOpen() {}
  // Opens again with new parameters, as a close followed at once by an open. A line that can
  // keep its connection across (a TCP connection: its parameters mean nothing to it) keeps it
  // and returns true; the others hang up and open again.
  virtual bool reopen(const SerialParams& params) {
    close();
    open(params);
    return false;
  }

  // --- the receive side ------------------------------------------------------------------------
  // What becomes of bytes that arrive while the receive buffer is full. A real serial line
  // loses them (an overrun: the port reports error 69); a pty, a pipe or a connection holds
  // the sender back, so nothing is lost.
  virtual bool canOverrun() const { return false; }
  // True, once, when bytes were lost before they reached receive() (the line's own buffers ran
  // over).
  virtual bool takeOverrun() { return false; }

  // --- taking part in waits --------------------------------------------------------------------
  // Before a wait blocks. `want_input` is false while the receive buffer cannot take more.
  // The default watches pollFd() for input, and looks at the transmitter again every tick
  // while the caller waits for it to run empty.
  virtual void prepareWait(WaitList& list, bool want_input);
  // After the wait has blocked: whatever is due (the default does nothing).
  virtual void serviceWait(const WaitList& list);
  // News the program may wait for with Wake::DeviceEvent (none by default).
  virtual bool hasEvent() { return false; }
};

// A device that is not there: opening raises 68.
std::unique_ptr<SerialDevice> MakeNoSerialDevice();

class SerialPort final : public WaitParticipant {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  // Bytes reported waiting at most, and the chunk the program reads; the buffer is refilled from
  // the line when fewer than this are left.
  static constexpr std::size_t kChunk = 255;
  static constexpr int kCom1LineControl = 0x3FB, kCom1LineStatus = 0x3FD;
  static constexpr int kCom2LineControl = 0x2FB, kCom2LineStatus = 0x2FD;
  static constexpr int kBreakBit = 0x40;             // line-control bit 6
  static constexpr int kTransmitterEmptyBits = 0x60;  // line-status bits 5 and 6

  SerialPort(SerialDevice& com1, SerialDevice& com2, FaultInjector& faults);

  // Puts another device behind a port (while it is not open).
  void setDevice(int port, SerialDevice& device);
  // The wait that an open under way waits in (keys are kept and the screen drawn meanwhile).
  // Without one, the device decides its open by blocking.
  void setWaits(Events* waits);

  // Opens the port the string names, with its parameters. Raises 64 or 68, or the device's error.
  void open(std::string_view open_string);
  // Hangs up. Nothing waiting in the buffer survives.
  void close();
  // A close followed at once by an open with `open_string`; a line that can keep its connection
  // across keeps it (and what it has received). On failure the port is closed.
  void reopen(std::string_view open_string);
  bool isOpen() const { return open_ != nullptr; }
  const SerialParams& params() const { return params_; }

  // Bytes in the receive buffer (reported up to 255), after taking in what has arrived. Raises
  // 69 (once) when received bytes were lost since the last report.
  int bytesWaiting();
  // Free space in the receive buffer.
  int freeSpace();
  // The next n waiting bytes (fewer if fewer are waiting). Raises 69 as bytesWaiting() does.
  std::string read(int n);
  // The same into `out` (its room kept from one read to the next).
  void read(int n, std::string& out);
  // Sends bytes unchanged (a line feed follows each carriage return only with the LF option).
  void write(std::string_view bytes);

  // Register access by port number (the line-control and line-status registers of COM1/COM2).
  int readRegister(int port);
  void writeRegister(int port, int value);

  // Moves everything the open device has received into the buffer, as far as there is room
  // (on a line that can overrun, what finds no room is lost and reported).
  void pump();
  // pump(), then the bytes in the buffer.
  std::size_t takeInAll() {
    pump();
    return count_;
  }
  // The open device's descriptor for poll(), or -1.
  int pollFd() const;
  // True when the buffer is full, so waiting for more bytes is pointless.
  bool bufferFull() const { return count_ == kBufferSize; }
  // Bytes in the buffer without taking in new ones (for waits).
  std::size_t buffered() const { return count_; }
  // The open device's transmitter is empty (true when nothing is open).
  bool transmitterEmpty();
  // The open device carries every byte value unchanged (see SerialDevice).
  bool carriesEveryByte() const { return open_ == nullptr || open_->carriesEveryByte(); }
  void askForEveryByte() {
    if (open_ != nullptr) open_->askForEveryByte();
  }
  // The device has news: an open under way is decided, or the open device has an event.
  bool deviceEvent();

  SerialDevice& device(int port) { return port == 2 ? *com2_ : *com1_; }

  // WaitParticipant: the open device (or the one being opened) joins every wait.
  void prepareWait(WaitList& list) override;
  void serviceWait(const WaitList& list) override;

 private:
  void requireOpen() const;
  int lineControlValue(int port) const;
  // Takes in what has arrived when fewer than `want` bytes are buffered, with one large read.
  void refill(std::size_t want);
  void raiseOverrun();
  // Waits for an open under way and decides it.
  void completeOpen(SerialDevice& dev);
  void adopt(SerialDevice& dev, const SerialParams& params, bool keep_buffer);

  SerialDevice* com1_;
  SerialDevice* com2_;
  FaultInjector& faults_;
  Events* waits_ = nullptr;
  SerialDevice* open_ = nullptr;
  SerialDevice* opening_ = nullptr;
  int open_port_ = 0;
  SerialParams params_{};
  std::array<int, 3> line_control_{};  // last value written per port (index 1, 2)
  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t head_ = 0;  // the waiting bytes are buffer_[head_, head_ + count_)
  std::size_t count_ = 0;
  bool overrun_ = false;
};

}  // namespace zarnok
