// What a restart of the re-initialisation keeps and what it resets.
#include "core/base/shared_state.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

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
  EXPECT_EQ(st.SavedRow, 1);
  EXPECT_EQ(st.SavedCol, 1);
  EXPECT_TRUE(st.AnsiOn);
  EXPECT_TRUE(st.PcJrOn);
  EXPECT_FALSE(st.Ansi.Reverse);
  EXPECT_FALSE(st.MacroEditActive);
  EXPECT_FALSE(st.MacroSelectPending);
}

}  // namespace
}  // namespace zarnok
