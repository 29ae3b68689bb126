// A real telnet server for the end-to-end tests: Debian's telnetd with a shell behind it, put on
// a port of 127.0.0.1 by socat, one for each connection.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "net_support.h"

extern char** environ;

namespace zarnok::e2e {

inline constexpr const char* kTelnetd = "/usr/sbin/telnetd";
inline constexpr const char* kShell = "/bin/sh";

// telnetd with a shell on a port, one for each connection, as long as this lives.
class TelnetServer {
 public:
  TelnetServer() : port_(FreePort()) {
    const std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
    const std::string exec = std::string("EXEC:'") + kTelnetd + " -h -E " + kShell + "',nofork";
    const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
  }
  ~TelnetServer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // Waits until the server takes connections.
  bool ready(double seconds = 10) const { return pid_ > 0 && WaitUntilListening(port_, seconds); }
  int port() const { return port_; }

 private:
  int port_;
  pid_t pid_ = -1;
};

}  // namespace zarnok::e2e
