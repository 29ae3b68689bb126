// The parts of a typed file name and option.
#include "transfer/file_spec.h"

#include <gtest/gtest.h>

namespace zarnok {
namespace {

TEST(FileSpecTest, TheLoggedDriveGoesInFrontOnlyWithoutAColon) {
  struct Case {
    const char* spec;
    const char* expected;
  };
  for (const Case& c : {Case{"FILE.TXT", "B:FILE.TXT"}, Case{"A:FILE.TXT", "A:FILE.TXT"},
                        Case{"NAME=P:", "NAME=P:"},  // the colon of an option counts too
                        Case{"=X", "B:=X"}, Case{"", "B:"}}) {
    EXPECT_EQ(WithLoggedDrive(c.spec, "B:"), c.expected) << c.spec;
  }
}

TEST(FileSpecTest, TheOptionIsEverythingAfterTheFirstEquals) {
  SpecParts parts = SplitSpecOption("B:F.TXT=P=>");
  EXPECT_EQ(parts.name, "B:F.TXT");
  EXPECT_EQ(parts.option, "P=>");
  EXPECT_TRUE(parts.hasOption);
  parts = SplitSpecOption("B:F.TXT");
  EXPECT_EQ(parts.name, "B:F.TXT");
  EXPECT_FALSE(parts.hasOption);
  parts = SplitSpecOption("B:F.TXT=");
  EXPECT_TRUE(parts.hasOption);
  EXPECT_EQ(parts.option, "");
}

TEST(FileSpecTest, OptionsAndWhatTheyAskOfEachOperation) {
  struct Case {
    const char* option;
    TransferOp op;
    bool sets;
    const char* transmit_mode;
    const char* receive_mode;
    const char* pace_text;
    float pace_value;
  };
  const Case cases[] = {
      {"B", TransferOp::Transmit, true, "B", "", "", 0},
      {"B", TransferOp::View, true, "B", "", "", 0},
      {"X", TransferOp::Receive, false, "", "X", "", 0},
      {"X", TransferOp::Transmit, true, "X", "", "", 0},
      {"X", TransferOp::View, false, "", "", "", 0},
      {"X", TransferOp::Delete, false, "", "", "", 0},
      {"P5", TransferOp::Transmit, true, "P", "", "5", 5},
      {"P2.5", TransferOp::Transmit, true, "P", "", "2.5", 2.5f},
      {"P>", TransferOp::Transmit, true, "P", "", ">", 0},
      {"P0", TransferOp::Transmit, true, "P", "", "0", 0},
      {"P", TransferOp::Transmit, true, "P", "", "", 0},
      {"Z", TransferOp::Receive, false, "", "Z", "", 0},
      {"Y", TransferOp::Transmit, true, "Y", "", "", 0},
      {"G", TransferOp::Receive, false, "", "G", "", 0},
      {"C", TransferOp::Transmit, true, "C", "", "", 0},
      {"K", TransferOp::Receive, false, "", "K", "", 0},
      {"Z", TransferOp::View, false, "", "", "", 0},
      {"ZY", TransferOp::Transmit, false, "", "", "", 0},
      {"BX", TransferOp::Transmit, false, "", "", "", 0},  // only exactly B or X
      {"XB", TransferOp::Receive, false, "", "", "", 0},
      {"Q", TransferOp::Transmit, false, "", "", "", 0},
      {"", TransferOp::Transmit, false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    const OptionEffect e = InterpretOption(c.option, c.op);
    SCOPED_TRACE(std::string("option ") + c.option + " op " + std::to_string(static_cast<int>(c.op)));
    EXPECT_EQ(e.setsTransmitMode, c.sets);
    EXPECT_EQ(e.transmitMode, c.transmit_mode);
    EXPECT_EQ(e.receiveMode, c.receive_mode);
    EXPECT_EQ(e.paceText, c.pace_text);
    EXPECT_FLOAT_EQ(e.paceValue, c.pace_value);
  }
}

TEST(FileSpecTest, FileListPatterns) {
  struct Case {
    const char* spec;
    const char* pattern;
  };
  for (const Case& c : {Case{"?", "B:*.*"}, Case{"? A:", "A:*.*"}, Case{"?A:", "A:*.*"}, Case{"?*.TXT", "B:*.TXT"},
                        Case{"? *.TXT", "B:*.TXT"}, Case{"?  X", "B: X"}, Case{"?C:*.BAS", "C:*.BAS"},
                        Case{"?FILE", "B:FILE"}}) {
    EXPECT_EQ(FileListPattern(c.spec, "B:"), c.pattern) << c.spec;
  }
}

}  // namespace
}  // namespace zarnok
