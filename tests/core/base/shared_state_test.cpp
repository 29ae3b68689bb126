// What a restart of the re-initialisation keeps and what it resets.
#include "core/base/shared_state.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

// Moves fields of the shared state away from their start values, calls ResetSharedState and checks
// both sides of a restart. Toggles and settings go back, while macros, key texts, half-finished
// input, the transmit state and the command line's choices stay. The first test compares with
// written-out values, the second with a freshly built state. A new field belongs in one of the two
// groups, and has to be changed before the reset for its check to mean anything.
TEST(SharedStateTest, RestartResetsTheTogglesAndKeepsMacrosAndKeyTexts) {
  SharedState st;
  st.PrintoutOn = true;
  st.SplitScreenOn = true;
  st.Ibm3101On = true;
  st.EchoOn = true;
  st.LastNumber = "555-1234";
  st.ConnectTime = "10:00:00";
  st.AltMacros[3] = "macro";
  st.FnKeyTexts[7] = "key";
  st.SplitLine = "half typed";
  st.PrintLineBuffer = "unprinted";
  st.TypedColumn = 12;
  st.InputLine = "answer";
  st.InputMaxLength = 3;
  st.StatusText = "status";
  st.ScanCode = 19;
  st.TransmitActive = true;
  st.TransmitMode = "B";
  st.AnsiOn = true;  // the command line's choice, for the whole run
  st.PcJrOn = true;
  st.Ansi.Reverse = true;
  st.MacroEditActive = true;
  st.MacroSelectPending = true;
  ResetSharedState(st);
  EXPECT_FALSE(st.PrintoutOn);
  EXPECT_FALSE(st.SplitScreenOn);
  EXPECT_FALSE(st.Ibm3101On);
  EXPECT_FALSE(st.EchoOn);
  EXPECT_EQ(st.LastNumber, "");
  // The connect time goes back to the text "--", unlike the last number, which becomes empty.
  EXPECT_EQ(st.ConnectTime, "--");
  EXPECT_EQ(st.AltMacros[3], "macro");
  EXPECT_EQ(st.FnKeyTexts[7], "key");
  EXPECT_EQ(st.SplitLine, "half typed");
  EXPECT_EQ(st.PrintLineBuffer, "unprinted");
  EXPECT_EQ(st.TypedColumn, 12);
  EXPECT_EQ(st.InputLine, "answer");
  EXPECT_EQ(st.InputMaxLength, 3);
  EXPECT_EQ(st.StatusText, "status");
  EXPECT_EQ(st.ScanCode, 19);
  EXPECT_TRUE(st.TransmitActive);
  EXPECT_EQ(st.TransmitMode, "B");
  // Neither field was changed above; after a reset they name the top left corner, row 1 and column
  // 1.
  EXPECT_EQ(st.SavedRow, 1);
  EXPECT_EQ(st.SavedCol, 1);
  EXPECT_TRUE(st.AnsiOn);
  EXPECT_TRUE(st.PcJrOn);
  EXPECT_FALSE(st.Ansi.Reverse);
  EXPECT_FALSE(st.MacroEditActive);
  EXPECT_FALSE(st.MacroSelectPending);
}

// Every field has one start value: what a restart gives it is what a fresh state holds.
TEST(SharedStateTest, ARestartGivesTheSettingsTheStartValuesOfAFreshState) {
  // This state is never passed to the reset. It is the yardstick for the checks below, so a new
  // start value in SharedState needs no edit here.
  const SharedState fresh;
  SharedState st;
  // Each value set here has to differ from the start value, or its check would pass even if the
  // reset skipped the field.
  st.CrSubstitute = "~";
  st.LoggedDrive = "C:";
  st.ScreenDumpFile = "B:DUMP";
  st.ConnectPrompt = "RING";
  st.PrintPort = "LPT2:";
  st.BaudRate = "1200";
  st.Parity = "E";
  st.DataBits = "7";
  st.StopBits = "2";
  st.CommPort = "COM2:";
  st.CommInit = "";
  st.HelpLineOn = false;
  st.ForegroundColor = 3;
  st.HighlightColor = 4;
  st.BaseForeground = 5;
  st.RedialDelay = 9;
  // On the PC these are COM2's line control and line status registers, at offsets 3 and 5 from its
  // base 0x2F8.
  st.LineControlPort = 0x2FB;
  st.LineStatusPort = 0x2FD;
  ResetSharedState(st);
  EXPECT_EQ(st.CrSubstitute, fresh.CrSubstitute);
  EXPECT_EQ(st.LoggedDrive, fresh.LoggedDrive);
  EXPECT_EQ(st.ScreenDumpFile, fresh.ScreenDumpFile);
  EXPECT_EQ(st.ConnectPrompt, fresh.ConnectPrompt);
  EXPECT_EQ(st.PrintPort, fresh.PrintPort);
  // The four texts are compared as one, so a failure shows them joined: with none of them reset,
  // the left side would read "1200E72".
  EXPECT_EQ(st.BaudRate + st.Parity + st.DataBits + st.StopBits, fresh.BaudRate + fresh.Parity + fresh.DataBits + fresh.StopBits);
  EXPECT_EQ(st.CommPort + st.CommInit, fresh.CommPort + fresh.CommInit);
  EXPECT_EQ(st.HelpLineOn, fresh.HelpLineOn);
  EXPECT_EQ(st.ForegroundColor, fresh.ForegroundColor);
  EXPECT_EQ(st.HighlightColor, fresh.HighlightColor);
  EXPECT_EQ(st.BaseForeground, fresh.BaseForeground);
  EXPECT_EQ(st.RedialDelay, fresh.RedialDelay);
  EXPECT_EQ(st.LineControlPort, fresh.LineControlPort);
  EXPECT_EQ(st.LineStatusPort, fresh.LineStatusPort);
}

}  // namespace
}  // namespace zarnok
