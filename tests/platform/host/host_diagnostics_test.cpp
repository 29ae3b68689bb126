// The host's log of platform errors and the reasons it keeps for standard error.
#include "platform/host/host_diagnostics.h"

#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>

#include "support/platform_test_util.h"

namespace zarnok {
namespace {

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
  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";
  EXPECT_TRUE(std::regex_search(
      text, std::regex(stamp + R"(error 68 at line 1300 \(Device unavailable\): /dev/ttyS9: No such file or directory\n)")))
      << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + "zarnok: COM1: cannot be opened\n"))) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex(stamp + "program fault: nobody claimed it\n"))) << text;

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
