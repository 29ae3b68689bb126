// The open string and the modem's format command for it.
#include "core/base/line_settings.h"

#include <gtest/gtest.h>

namespace zarnok::testing {
namespace {

// Checks how the line settings are joined into an open string, and which modem command follows
// from such a string.
TEST(OpenStringTest, BuildAndFormatCommand) {
  EXPECT_EQ(BuildComOpenString("COM1:", "300", "N", "8", "1", ",CS,DS"), "COM1:300,N,8,1,CS,DS");
  struct Case {
    const char* open_string;
    const char* command;
  };
  // The cases that give a command have a comma as ninth character and 7 or 8 as twelfth, for F 3
  // or F 4. "COM:" is one character shorter than "COM1:" and shifts both, so there 300 gives
  // nothing and 1200 with 7 gives F 3.
  for (const Case& c : {Case{"COM1:300,E,7,1,CS,DS", "\x0E" "F 3\r"}, Case{"COM1:300,N,8,1", "\x0E" "F 4\r"},
                        Case{"COM1:1200,N,8,1,CS,DS", ""}, Case{"COM1:300,N,8", "\x0E" "F 4\r"}, Case{"COM1:300,N,", ""}, Case{"COM:300,N,8,1", ""},
                        Case{"COM:1200,N,7,1", "\x0E" "F 3\r"}}) {
    EXPECT_EQ(FormatCommandFor(c.open_string), c.command) << c.open_string;
  }
}

}  // namespace
}  // namespace zarnok::testing
