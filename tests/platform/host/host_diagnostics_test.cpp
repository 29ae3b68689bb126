// The host's log of platform errors and the reasons it keeps for standard error.
#include "platform/host/host_diagnostics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string_view>
#include <stdexcept>

#include "support/platform_test_util.h"

namespace zarnok {
namespace {

// A line "YYYY-MM-DD HH:MM:SS.mmm " followed by `rest`.
bool HasStampedLine(const std::string& text, const std::string& rest) {
  static constexpr std::string_view kShape = "dddd-dd-dd dd:dd:dd.ddd ";
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() != kShape.size() + rest.size() || line.compare(kShape.size(), rest.size(), rest) != 0) continue;
    bool stamped = true;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
      const bool digit = line[i] >= '0' && line[i] <= '9';
      stamped = stamped && (kShape[i] == 'd' ? digit : line[i] == kShape[i]);
    }
    if (stamped) return true;
  }
  return false;
}

TEST(HostDiagnosticsTest, LogsEachErrorWithItsTimePlaceAndReason) {
  ScratchFolder dir("diagnostics");
  const auto log = dir.path() / "zarnok.log";
  {
    HostDiagnostics diagnostics(log.string());
    SetCurrentErrorPlace(1300);
    diagnostics.logError(PlatformError(err::kDeviceUnavailable, "/dev/ttyS9: No such file or directory"));
    SetCurrentErrorPlace(0);
    diagnostics.noteForExit("zarnok: COM1: cannot be opened");
    diagnostics.programFault("nobody claimed it");
    EXPECT_EQ(diagnostics.exitNotes(), std::vector<std::string>{"zarnok: COM1: cannot be opened"});
  }
  const std::string text = ReadFile(log);
  EXPECT_TRUE(HasStampedLine(text, "error 68 at line 1300 (Device unavailable): /dev/ttyS9: No such file or directory"))
      << text;
  EXPECT_TRUE(HasStampedLine(text, "zarnok: COM1: cannot be opened")) << text;
  EXPECT_TRUE(HasStampedLine(text, "program fault: nobody claimed it")) << text;

  // A second run appends.
  { HostDiagnostics again(log.string()); }
  EXPECT_EQ(ReadFile(log).find(text), 0u);
  EXPECT_GT(ReadFile(log).size(), text.size());
}

TEST(HostDiagnosticsTest, NoLogWithoutAFileAndAClearErrorForOneThatCannotBeOpened) {
  HostDiagnostics none("");
  none.logError(PlatformError(err::kDiskFull));  // goes nowhere, harmlessly
  ScratchFolder dir("diagnostics");
  EXPECT_THROW(HostDiagnostics((dir.path() / "missing" / "zarnok.log").string()), std::runtime_error);
}

}  // namespace
}  // namespace zarnok
