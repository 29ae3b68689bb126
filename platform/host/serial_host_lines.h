// The host lines that can stand behind a COM port, one maker per kind. MakeHostSerialDevice
// picks among them by the line's description on the command line.
#pragma once

#include <memory>
#include <string>
#include <termios.h>

#include "platform/host/host_options.h"
#include "platform/host/serial_fd_line.h"
#include "platform/serial.h"

namespace zarnok {

// A tty device ("/dev/ttyS0", "/dev/ttyUSB0", a pty slave). Nothing is opened until open().
std::unique_ptr<FdSerialLine> MakeTtyLine(const std::string& path);

// A new pseudo-terminal, created now so another program can attach to its slave side before
// the port opens; with a non-empty `link`, a symlink there names the slave. Throws
// std::runtime_error when the pty or the link cannot be made.
std::unique_ptr<FdSerialLine> MakePtyLine(const std::string& link);

// `/bin/sh -c command` on a new pty, started by open() and hung up by close().
std::unique_ptr<FdSerialLine> MakeExecLine(const std::string& command);

// A TCP connection to host:port made by open().
std::unique_ptr<FdSerialLine> MakeTcpLine(const std::string& host, const std::string& port);

// What is transmitted comes back.
std::unique_ptr<SerialDevice> MakeLoopbackLine();

// The built-in modem, dialing over the host's network.
std::unique_ptr<SerialDevice> MakeHostModem(const HostModemOptions& options);

// Raw mode for `params`: every byte passes unchanged both ways; speed, parity, data and stop
// bits as asked. Returns false when the speed has no host equivalent.
bool SetLineTermios(const SerialParams& params, termios* t);

}  // namespace zarnok
