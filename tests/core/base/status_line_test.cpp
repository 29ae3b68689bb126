// Row 25: status messages, alerts, the key summary and the macro line.
#include "core/base/status_line.h"

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

// Checks what the row 25 functions and the alerts draw, with which attributes, and where they
// leave the cursor. The texts come from the shared state, so each test fills that before the call.
// Status messages and the refresh put the cursor back where it was, the help line puts it at
// SavedRow and SavedCol, and an alert leaves it behind its own text.
class StatusLineTest : public ProgramTest {
 protected:
  void SetUp() override { BootToCleanScreen(); }
};

TEST_F(StatusLineTest, StatusMessageIsCutAt78AndPaddedAndLeavesColumn80) {
  sim.screen().locate(25, 80);
  sim.screen().write("Q");  // writing column 80 of row 25 scrolls; put the mark back
  sim.screen().locate(10, 5);
  st().StatusText = std::string(100, 'm');
  ShowStatusMessage(program());
  // The mark in column 1 and 78 of the 100 characters fill columns 1 to 79.
  EXPECT_EQ(RowRaw(25).substr(0, 79), "\x10" + std::string(78, 'm'));
  EXPECT_EQ(sim.screen().attrAt(25, 1), 0x0F);
  EXPECT_EQ(sim.screen().attrAt(25, 2), 0x70);
  // The cut is made in StatusText itself, not just on the screen.
  EXPECT_EQ(st().StatusText.size(), 78u);
  EXPECT_EQ(sim.screen().row(), 10);
  EXPECT_EQ(sim.screen().col(), 5);

  // Read from the screen rather than taken to be Q, because the write in column 80 scrolled.
  const std::uint8_t col80 = sim.screen().charAt(25, 80);
  st().StatusText = "short";
  ShowStatusMessage(program());
  // 1 mark, 5 letters and 73 blanks make 79 columns, so nothing of the longer message is left
  // behind.
  EXPECT_EQ(RowRaw(25).substr(0, 79), "\x10short" + std::string(73, ' '));
  EXPECT_EQ(sim.screen().charAt(25, 80), col80);
}

TEST_F(StatusLineTest, AlertsStandSideBySideAtTheCursor) {
  sim.screen().locate(12, 1);
  st().StatusText = "ONE";
  ShowAlert(program());
  st().StatusText = "TWO";
  ShowAlert(program());
  EXPECT_EQ(Row(12), "<<ONE>><<TWO>>");
  EXPECT_EQ(sim.screen().attrAt(12, 1), 0x0F);
  // Each alert is 7 characters wide, so two of them end in column 14.
  EXPECT_EQ(sim.screen().col(), 15);
}

TEST_F(StatusLineTest, HelpLineOffBlanksTheRow) {
  st().HelpLineOn = false;
  st().SavedRow = 7;
  st().SavedCol = 3;
  DrawHelpLine(program());
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(sim.screen().row(), 7);
  EXPECT_EQ(sim.screen().col(), 3);
}

TEST_F(StatusLineTest, RefreshShowsTheMacroLineWhenAnyMacroIsSet) {
  st().AltMacros[3] = "hello\rworld";
  sim.screen().locate(9, 9);
  RefreshLine25(program());
  const std::string row = RowRaw(25);
  EXPECT_EQ(row.substr(0, 8), "1       ");
  // A macro's cell is 8 columns wide and starts at offset (n - 1) * 8, so 16 for the third: its
  // digit, then the first 7 characters of the text, with the carriage return shown as ].
  EXPECT_EQ(row.substr(16, 8), "3hello]w");
  // The tenth macro has the digit 0, and its cell is checked for 7 columns only, up to column 79.
  EXPECT_EQ(row.substr(72, 7), "0      ");
  EXPECT_EQ(sim.screen().attrAt(25, 17), 0x07);
  EXPECT_EQ(sim.screen().attrAt(25, 18), 0x70);
  EXPECT_EQ(sim.screen().row(), 9);
  EXPECT_EQ(sim.screen().col(), 9);
  // With the last macro gone, the same refresh draws the key summary instead.
  st().AltMacros[3].clear();
  RefreshLine25(program());
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
}

}  // namespace
}  // namespace zarnok::testing
