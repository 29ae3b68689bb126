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
// a TCP connection, a loopback, none; and the simulated line.
class SerialDevice {
 public:
  virtual ~SerialDevice() = default;
  // Raises 68 when there is no such line, 64 when it refuses the parameters, 24 on a timeout.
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
};

// A device that is not there: opening raises 68.
std::unique_ptr<SerialDevice> MakeNoSerialDevice();

class SerialPort {
 public:
  static constexpr std::size_t kBufferSize = 4096;
  static constexpr int kCom1LineControl = 0x3FB, kCom1LineStatus = 0x3FD;
  static constexpr int kCom2LineControl = 0x2FB, kCom2LineStatus = 0x2FD;
  static constexpr int kBreakBit = 0x40;             // line-control bit 6
  static constexpr int kTransmitterEmptyBits = 0x60;  // line-status bits 5 and 6

  SerialPort(SerialDevice& com1, SerialDevice& com2, FaultInjector& faults);

  // Opens the port the string names, with its parameters. Raises 64 or 68, or the device's error.
  void open(std::string_view open_string);
  // Hangs up. Nothing waiting in the buffer survives.
  void close();
  bool isOpen() const { return open_ != nullptr; }
  const SerialParams& params() const { return params_; }

  // Bytes in the receive buffer (reported up to 255), after taking in what has arrived.
  int bytesWaiting();
  // Free space in the receive buffer.
  int freeSpace();
  // The next n waiting bytes (fewer if fewer are waiting).
  std::string read(int n);
  // Sends bytes unchanged (a line feed follows each carriage return only with the LF option).
  void write(std::string_view bytes);

  // Register access by port number (the line-control and line-status registers of COM1/COM2).
  int readRegister(int port);
  void writeRegister(int port, int value);

  // Moves what the open device has received into the buffer, as far as there is room.
  void pump();
  // The open device's descriptor for poll(), or -1.
  int pollFd() const;
  // True when the buffer is full, so waiting for more bytes is pointless.
  bool bufferFull() const { return count_ == kBufferSize; }
  // Bytes in the buffer without taking in new ones (for waits).
  std::size_t buffered() const { return count_; }

  SerialDevice& device(int port) { return port == 2 ? com2_ : com1_; }

 private:
  void requireOpen() const;
  int lineControlValue(int port) const;

  SerialDevice& com1_;
  SerialDevice& com2_;
  FaultInjector& faults_;
  SerialDevice* open_ = nullptr;
  int open_port_ = 0;
  SerialParams params_{};
  std::array<int, 3> line_control_{};  // last value written per port (index 1, 2)
  std::array<std::uint8_t, kBufferSize> ring_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace zarnok
