// A tty device as the serial line: raw termios from the open string, the modem-control lines
// raised at open and dropped at close, the optional waits for DSR, carrier and CTS. A device that
// is a pseudo-terminal has no framing: it takes every setting, and 7 data bits are kept by
// clearing the 8th bit of what passes.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

bool SpeedConstant(long speed, speed_t* out) {
  static constexpr struct {
    long bps;
    speed_t constant;
  } kSpeeds[] = {{50, B50},     {75, B75},     {110, B110},     {150, B150},     {300, B300},
                 {600, B600},   {1200, B1200}, {1800, B1800},   {2400, B2400},   {4800, B4800},
                 {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
  for (const auto& s : kSpeeds) {
    if (s.bps == speed) {
      *out = s.constant;
      return true;
    }
  }
  return false;
}

tcflag_t DataBitsFlag(int bits) {
  switch (bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

tcflag_t ParityFlags(char parity) {
  switch (parity) {
    case 'E': return PARENB;
    case 'O': return PARENB | PARODD;
    case 'S': return PARENB | CMSPAR;           // stick parity, always 0
    case 'M': return PARENB | PARODD | CMSPAR;  // stick parity, always 1
    default: return 0;
  }
}

// The slave side of a pseudo-terminal (Unix 98 ptys, or the old BSD ones).
bool IsPseudoTerminal(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  const unsigned m = major(st.st_rdev);
  return (m >= 136 && m <= 143) || m == 3;
}

// Waits up to `timeout_ms` for all of `bits` among the modem-status lines. A line without
// modem-status lines (a pty) counts as ready.
bool WaitForModemLines(int fd, int bits, long timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    if (ioctl(fd, TIOCMGET, &status) != 0) return true;
    if ((status & bits) == bits) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    poll(nullptr, 0, 10);  // the status lines give no readiness event; look again shortly
  }
}

class TtyLine final : public FdSerialLine {
 public:
  explicit TtyLine(std::string path) : path_(std::move(path)) {}
  ~TtyLine() override { close(); }

  void open(const SerialParams& params) override {
    if (isOpen()) close();
    const int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) RaiseError(err::kDeviceUnavailable, path_ + ": " + std::strerror(errno));
    try {
      configure(fd, params);
    } catch (...) {
      hangUp(fd);
      ::close(fd);
      throw;
    }
    attach(fd);
    setDataMask(IsPseudoTerminal(fd) ? DataMaskFor(params.data_bits) : 0xFF);
    cts_timeout_ms_ = params.cts_timeout_ms;
    setLineSpeed(params.speed);
    // A real serial port counts the bytes it loses; a pty slave given as a path holds back.
    serial_icounter_struct counts{};
    setCanOverrun(ioctl(fd, TIOCGICOUNT, &counts) == 0);
  }

  void close() override {
    if (!isOpen()) return;
    const int fd = detach();
    hangUp(fd);
    ::close(fd);
  }

  std::string describe() const override { return path_; }

 protected:
  long driverOverruns() override {
    serial_icounter_struct counts{};
    if (fd() < 0 || ioctl(fd(), TIOCGICOUNT, &counts) != 0) return 0;
    return static_cast<long>(counts.overrun) + counts.buf_overrun;
  }

  void beforeTransmit() override {
    if (cts_timeout_ms_ > 0 && !WaitForModemLines(fd(), TIOCM_CTS, cts_timeout_ms_))
      RaiseError(err::kDeviceTimeout, path_ + ": no clear-to-send");
  }

 private:
  void configure(int fd, const SerialParams& params) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) RaiseError(err::kDeviceUnavailable, path_ + ": " + std::strerror(errno));
    if (!SetLineTermios(params, &t)) RaiseError(err::kBadFileName, path_ + ": no such speed on this host");
    // A pseudo-terminal refuses data bits and parity it cannot have; the 7 bits are kept by
    // the data mask instead.
    if (IsPseudoTerminal(fd)) t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8;
    if (tcsetattr(fd, TCSANOW, &t) != 0)
      RaiseError(err::kBadFileName, path_ + ": the line refuses these parameters: " + std::strerror(errno));
    tcflush(fd, TCIFLUSH);
    raiseModemLines(fd, params.suppress_rts);
    if (params.dsr_timeout_ms > 0 && !WaitForModemLines(fd, TIOCM_DSR, params.dsr_timeout_ms))
      RaiseError(err::kDeviceTimeout, path_ + ": no data-set-ready");
    if (params.cd_timeout_ms > 0 && !WaitForModemLines(fd, TIOCM_CAR, params.cd_timeout_ms))
      RaiseError(err::kDeviceTimeout, path_ + ": no carrier");
  }

  static void raiseModemLines(int fd, bool suppress_rts) {
    int up = TIOCM_DTR | (suppress_rts ? 0 : TIOCM_RTS);
    ioctl(fd, TIOCMBIS, &up);  // a pty has no modem-control lines; nothing to do there
    if (suppress_rts) {
      int rts = TIOCM_RTS;
      ioctl(fd, TIOCMBIC, &rts);
    }
  }

  static void hangUp(int fd) {
    ioctl(fd, TIOCCBRK);  // a break left on would outlive the port
    int lines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &lines);
  }

  std::string path_;
  long cts_timeout_ms_ = 0;
};

}  // namespace

bool SetLineTermios(const SerialParams& params, termios* t) {
  speed_t speed = B0;
  if (!SpeedConstant(params.speed, &speed)) return false;
  cfmakeraw(t);
  t->c_iflag &= ~(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK | IUCLC |
                  IMAXBEL);
  if (params.parity_check && params.parity != 'N') t->c_iflag |= INPCK;
  t->c_oflag &= ~OPOST;
  t->c_lflag &= ~(ECHO | ECHOE | ECHOK | ECHONL | ICANON | ISIG | IEXTEN);
  t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CLOCAL | CRTSCTS);
  t->c_cflag |= DataBitsFlag(params.data_bits) | ParityFlags(params.parity) | CREAD | HUPCL;
  if (params.stop_bits == 2) t->c_cflag |= CSTOPB;
  if (params.cd_timeout_ms == 0) t->c_cflag |= CLOCAL;
  t->c_cc[VMIN] = 1;
  t->c_cc[VTIME] = 0;
  cfsetispeed(t, speed);
  cfsetospeed(t, speed);
  return true;
}

std::unique_ptr<FdSerialLine> MakeTtyLine(const std::string& path) { return std::make_unique<TtyLine>(path); }

}  // namespace zarnok
