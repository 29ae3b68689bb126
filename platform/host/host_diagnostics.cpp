#include "platform/host/host_diagnostics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <stdexcept>

namespace zarnok {

namespace {

// The local time with milliseconds, "2026-12-20 12:00:00.123".
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&t, &local);
  char text[32];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  std::snprintf(text + n, sizeof text - n, ".%03lld", static_cast<long long>(ms));
  return text;
}

}  // namespace

std::string ErrorLogLine(const std::string& time, const PlatformError& error) {
  std::string line = time + " error " + std::to_string(error.number()) + " at line " + std::to_string(error.place()) +
                     " (" + ErrorDescription(error.number()) + ")";
  if (!error.detail().empty()) line += ": " + error.detail();
  return line;
}

HostDiagnostics::HostDiagnostics(const std::string& log_path) {
  if (log_path.empty()) return;
  fd_ = ::open(log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) throw std::runtime_error("zarnok: cannot open the log " + log_path + ": " + std::strerror(errno));
  logLine(Timestamp() + " zarnok " ZARNOK_VERSION " started");
}

HostDiagnostics::~HostDiagnostics() {
  if (fd_ < 0) return;
  logLine(Timestamp() + " zarnok ended");
  ::close(fd_);
}

// One write per line, so a line is whole even if the program dies right after it.
void HostDiagnostics::logLine(const std::string& text) {
  if (fd_ < 0) return;
  const std::string line = text + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written must not stop the program
    done += static_cast<std::size_t>(n);
  }
}

void HostDiagnostics::logError(const PlatformError& error) { logLine(ErrorLogLine(Timestamp(), error)); }

void HostDiagnostics::noteForExit(std::string text) {
  logLine(Timestamp() + " " + text);
  notes_.push_back(std::move(text));
}

void HostDiagnostics::logNote(const std::string& text) { logLine(Timestamp() + " " + text); }

void HostDiagnostics::programFault(std::string text) { logLine(Timestamp() + " program fault: " + text); }

}  // namespace zarnok
