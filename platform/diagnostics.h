// What the program tells beyond its screen: a log of every platform error (the host writes it
// to the file named with --log), reasons for the user to read once the program has ended (the
// host writes them to standard error after it has given the terminal back), and faults of the
// program itself.
#pragma once

#include <string>

#include "platform/error.h"

namespace zarnok {

class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  // Every platform error the error handler receives, as it arrives.
  virtual void logError(const PlatformError& error) = 0;
  // A reason to show when the program has ended ("COM1: /dev/ttyS9: No such file or directory").
  virtual void noteForExit(std::string text) = 0;
  // The program itself went wrong (for instance work was to carry on in a screen that is not
  // running). The tests fail on it; the real program logs it and goes on as best it can.
  virtual void programFault(std::string text) = 0;
};

}  // namespace zarnok
