// The Alt-number macro editor on row 25, and the macros it makes.
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class MacroEditorTest : public ProgramTest {
 protected:
  void SetUp() override {
    BootToCleanScreen();
    Receive("ab");  // the terminal's cursor, which the editor goes back to
  }
  // Alt-=, a digit, the text and Enter.
  void Edit(char digit, std::string_view text) {
    Press("Alt-=");
    sim.type(std::string(1, digit));
    sim.type(text);
    Press("Enter");
  }
  std::string Field(int n) { return RowRaw(25).substr(static_cast<size_t>(8 * (n - 1)), 8); }
};

TEST_F(MacroEditorTest, AltEqualsChoosesThenEditsOnRow25) {
  Press("Alt-=");
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(RowRaw(25).substr(0, 19), "  set Alt-(1-0):  \xB5");
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 17);
  Type("x");  // not a digit
  EXPECT_EQ(sim.beeps(), 2);
  Type("3");
  EXPECT_EQ(RowRaw(25).substr(0, 19), "\x10\x10\x10\x10\x10 Alt- 3 \xC6    \xB5");
  EXPECT_EQ(sim.screen().col(), 15);
  Type("hi");
  EXPECT_EQ(RowRaw(25).substr(14, 7), "hi    \xB5");
  EXPECT_EQ(sim.screen().col(), 17);
  EXPECT_EQ(Written(), "");  // nothing typed in the editor went down the line
}

TEST_F(MacroEditorTest, EnterStoresTheMacroAndShowsTheMacroLine) {
  Edit('3', "dial");
  EXPECT_EQ(st().AltMacros[3], "dial");
  EXPECT_EQ(Field(3), "3dial   ");
  for (int n : {1, 2, 4, 5, 9}) EXPECT_EQ(Field(n), std::to_string(n) + "       ") << n;
  EXPECT_EQ(Field(10).substr(0, 7), "0      ");
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
  EXPECT_FALSE(st().MacroEditActive);
  Press("Alt-3");
  EXPECT_EQ(Written(), "dial");
}

TEST_F(MacroEditorTest, TheSubstituteCharacterStoresACarriageReturn) {
  Edit('0', "go]");
  EXPECT_EQ(st().AltMacros[10], "go\r");
  EXPECT_EQ(Field(10).substr(0, 4), "0go]");
  Press("Alt-0");
  EXPECT_EQ(Written(), "go\r");
}

TEST_F(MacroEditorTest, MacroTenIsOneColumnWider) {
  Press("Alt-=");
  Type("0");
  EXPECT_EQ(RowRaw(25).substr(0, 20), "\x10\x10\x10\x10\x10 Alt- 10 \xC6    \xB5");
  Type("q");  // the first typed character covers the opening bracket
  EXPECT_EQ(RowRaw(25).substr(13, 7), " q    \xB5");
}

TEST_F(MacroEditorTest, ControlKeysShowAsTheirLetterInTheAlertColours) {
  Press("Alt-=");
  Type("1");
  Press("Ctrl-A");
  EXPECT_EQ(sim.screen().charAt(25, 15), 'A');
  EXPECT_EQ(sim.screen().attrAt(25, 15), (st().BackgroundColor << 4) | st().HighlightColor);
  Press("Enter");
  EXPECT_EQ(st().AltMacros[1], "\x01");
}

TEST_F(MacroEditorTest, ASpaceErasesTheMacroAndEnterAloneKeepsIt) {
  Edit('4', "keep");
  Edit('4', "");
  EXPECT_EQ(st().AltMacros[4], "keep");
  Edit('4', "x\b");  // backspaced back to nothing: kept as well
  EXPECT_EQ(st().AltMacros[4], "keep");
  Edit('5', "other");
  Edit('4', " ");
  EXPECT_EQ(st().AltMacros[4], "");
  EXPECT_EQ(Field(4), "4       ");
  EXPECT_EQ(Field(5), "5other  ");
}

TEST_F(MacroEditorTest, ErasingTheLastMacroBringsBackTheKeySummary) {
  Edit('2', "x");
  Edit('2', " ");
  EXPECT_EQ(Row(25), " Fn-E=Cont. Print Alt-T=Tran R=Recv D=Dial E=Echo M=Mesg X=Exit <Home>=Help");
  for (int col = 76; col <= 79; ++col) EXPECT_EQ(sim.screen().attrAt(25, col), 0x07) << col;
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
}

TEST_F(MacroEditorTest, PastFiftyOneCharactersTheNextKeyCutsTheTextTo49) {
  Press("Alt-=");
  Type("6");
  Type(std::string(51, 'm'));
  const int beeps = sim.beeps();
  Type("z");
  EXPECT_EQ(sim.beeps(), beeps + 1);
  EXPECT_EQ(RowRaw(25).substr(62, 17), "m \xB5(max 50 chrs.)");
  EXPECT_EQ(sim.screen().col(), 64);
  Type("y");  // typing goes on from the 50th character
  Press("Enter");
  EXPECT_EQ(st().AltMacros[6], std::string(49, 'm') + "y");
}

TEST_F(MacroEditorTest, TextArrivingWhileEditingIsShownAndEditingResumes) {
  Press("Alt-=");
  Receive("while choosing\r\n");
  EXPECT_EQ(Row(2), "abwhile choosing");
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 17);
  Type("7he");
  Receive("more text");
  EXPECT_EQ(Row(3), "more text");
  EXPECT_EQ(sim.screen().row(), 25);
  EXPECT_EQ(sim.screen().col(), 17);
  Type("llo");
  Press("Enter");
  EXPECT_EQ(st().AltMacros[7], "hello");
  // The terminal carries on where the received text left the cursor.
  Receive("!");
  EXPECT_EQ(Row(3), "more text!");
  EXPECT_EQ(Written(), "");
}

// A line error while the editor has handed over to the terminal: the alert shows, and the keys
// still go to the editor.
TEST_F(MacroEditorTest, AnErrorWhileReceivingLeavesTheEditorOpen) {
  Press("Alt-=");
  Type("8");
  sim.faults().failNext("serial.read", err::kDeviceIoError);
  Receive("lost");
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();
  Type("ok");
  Press("Enter");
  EXPECT_EQ(st().AltMacros[8], "ok");
  EXPECT_EQ(Written(), "");
}

}  // namespace
}  // namespace zarnok::testing
