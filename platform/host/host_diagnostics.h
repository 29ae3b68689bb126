// The host's diagnostics: every platform error appended to the log file named with --log (with
// the wall-clock time, the error, its place and the host's reason), and the reasons kept for
// standard error when the program ends.
#pragma once

#include <string>
#include <vector>

#include "platform/diagnostics.h"

namespace zarnok {

class HostDiagnostics final : public Diagnostics {
 public:
  // No log when `log_path` is empty. Throws std::runtime_error when the log cannot be opened.
  explicit HostDiagnostics(const std::string& log_path);
  ~HostDiagnostics() override;
  HostDiagnostics(const HostDiagnostics&) = delete;
  HostDiagnostics& operator=(const HostDiagnostics&) = delete;

  void logError(const PlatformError& error) override;
  void noteForExit(std::string text) override;
  void programFault(std::string text) override;
  // A line of the program's own for the log (why a call of the built-in modem ended).
  void logNote(const std::string& text);

  // What to write to standard error once the terminal is given back, in order.
  const std::vector<std::string>& exitNotes() const { return notes_; }

 private:
  void logLine(const std::string& text);

  int fd_ = -1;
  std::vector<std::string> notes_;
};

// One line of the log: "2026-12-20 12:00:00.123 error 68 at line 1300 (Device unavailable): reason".
std::string ErrorLogLine(const std::string& time, const PlatformError& error);

}  // namespace zarnok
