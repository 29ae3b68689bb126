// The real machine: the terminal (drawn as its terminfo entry says), the keyboard on standard
// input, the serial lines chosen on the command line, printers and folders.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/platform.h"

namespace zarnok {

class HostPlatform {
 public:
  // Takes over the terminal. Throws std::runtime_error with a message for the user when
  // standard input/output is not a terminal or the terminal is smaller than 80x25.
  explicit HostPlatform(const HostOptions& options);
  // Restores the terminal.
  ~HostPlatform();
  HostPlatform(const HostPlatform&) = delete;
  HostPlatform& operator=(const HostPlatform&) = delete;

  Platform& platform();
  // The reasons to write to standard error once the terminal is given back.
  std::vector<std::string> exitNotes() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Factories for the host services (also used by the tests of the real backends).
std::unique_ptr<SerialDevice> MakeHostSerialDevice(const std::string& spec);
std::unique_ptr<Printers> MakeHostPrinters(const std::string& lpt1);

}  // namespace zarnok
