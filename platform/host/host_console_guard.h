// Keeps the terminal recoverable while the program owns it: remembers the terminal modes as they
// were, puts them back (with the sequence that leaves full-screen mode) when the guard ends or a
// signal stops the program, and turns window-size changes into a readable descriptor.
//
// Signals handled: every one whose default ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
// SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, the real-time ones, ...; unless they were ignored) asks
// the program to end: the signal is noted and its descriptor becomes readable, and the program
// ends in its own code (its files written and closed, then the terminal given back). A second
// one before it has, and the fatal SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP,
// end it at once: the terminal is restored, the links the program made are removed
// (exit_cleanup.h), the earlier disposition comes back and the signal is raised again. One guard
// can be active at a time.
#pragma once

#include <string_view>

namespace zarnok {

class HostConsoleGuard {
 public:
  HostConsoleGuard(int in_fd, int out_fd);
  ~HostConsoleGuard();
  HostConsoleGuard(const HostConsoleGuard&) = delete;
  HostConsoleGuard& operator=(const HostConsoleGuard&) = delete;

  // What to write to the terminal before its modes are restored from a signal handler.
  void setLeaveSequence(std::string_view bytes);
  // Puts the input side into raw mode: no echo, no line editing, no signal keys (Ctrl-C
  // arrives as the byte 3), no flow-control keys, carriage return left as it is.
  void makeInputRaw();
  // Readable after the window changed size.
  int resizeFd() const;
  // True (once) after the window changed size.
  bool takeResize();
  // Readable after a signal asked the program to end.
  int stopFd() const;
  // The signal that asked the program to end, or 0. Cheap: a load of one flag.
  static int stopSignal();
};

}  // namespace zarnok
