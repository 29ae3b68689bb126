// The line editor behind every answer.
#include "core/base/line_input.h"

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

// Drives the line editor as a routine on the simulated program's thread, then types at it and
// checks the stored line, the screen and the beeps. The editor takes its limit and substitute
// character from the shared state, so StartReading sets both before calling it. The "|done"
// written after it returns shows where the cursor stood; a row without it belongs to an editor
// still waiting for keys. One test enters with text already in the line, and one calls the
// uppercase step directly.
class LineInputTest : public ProgramTest {
 protected:
  // Runs ReadInputLine with a limit on the program's thread, at row 5 column 1.
  void StartReading(int max_length) {
    StartRoutine([max_length](Program& p) {
      p.pf.screen.locate(5, 1);
      p.st.InputMaxLength = max_length;
      p.st.CrSubstitute = "]";
      ReadInputLine(p);
      p.pf.screen.write("|done");
      p.pf.keyboard.waitKey();  // stay until the test is over
    });
  }
};

TEST_F(LineInputTest, TheLimitBeepsAndDropsButBackspaceStillWorks) {
  StartReading(2);
  // With a limit of 2, the c is one too many: it costs a beep and is neither stored nor shown.
  Type("abc");
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(Row(5), "ab");
  // The backspace takes the b off and makes room again, so "ab" becomes "a" and then "ax".
  Type("\bx\r");
  EXPECT_EQ(st().InputLine, "ax");
  EXPECT_EQ(Row(5), "ax|done");
}

TEST_F(LineInputTest, BackspaceOnAnEmptyLineBeepsAndChangesNothing) {
  StartReading(0);
  Type("\b");
  EXPECT_EQ(sim.beeps(), 1);
  EXPECT_EQ(Row(5), "");
  EXPECT_EQ(sim.screen().col(), 1);
  Type("\r");
  EXPECT_EQ(st().InputLine, "");
  EXPECT_EQ(st().InputMaxLength, 255);  // 0 means 255
}

TEST_F(LineInputTest, TheSubstituteCharacterStoresACarriageReturn) {
  StartReading(10);
  Type("a]b\r");
  EXPECT_EQ(st().InputLine, "a\rb");
  EXPECT_EQ(Row(5), "a]b|done");
}

TEST_F(LineInputTest, ControlCharactersAreShownAsHighlightedLetters) {
  StartReading(10);
  sim.press("Ctrl-A");
  sim.press("Esc");
  sim.press("Ctrl-2");
  sim.press("F1");
  Press("Enter");
  // The length 3 is needed because Ctrl-2 stores a zero byte, where a plain C string would end.
  EXPECT_EQ(st().InputLine, std::string("\x01\x1b\x00", 3));
  EXPECT_EQ(sim.screen().charAt(5, 1), 'A');
  EXPECT_EQ(sim.screen().attrAt(5, 1), 0x0F);  // highlight 15 on 0
  EXPECT_EQ(sim.screen().charAt(5, 2), 27);    // ESC as its own glyph
  EXPECT_EQ(sim.screen().attrAt(5, 2), 0x07);
  EXPECT_EQ(sim.screen().charAt(5, 3), '@');
  EXPECT_EQ(sim.screen().charAt(5, 4), '|');  // F1 stored and showed nothing
  EXPECT_EQ(sim.beeps(), 1);                  // F1 was refused
}

TEST_F(LineInputTest, SecondEntryGoesOnWithTheLineAlreadyThere) {
  StartRoutine([](Program& p) {
    p.st.InputLine = "B:";
    p.st.InputMaxLength = 4;
    ReadInputLineContinue(p);
    p.pf.keyboard.waitKey();
  });
  // The limit counts the text already there: "B:" fills two of the four places, x and y the rest,
  // and z beeps.
  Type("xyz\r");
  EXPECT_EQ(st().InputLine, "B:xy");
  EXPECT_EQ(sim.beeps(), 1);
}

TEST_F(LineInputTest, UppercaseTouchesOnlyAtoZ) {
  // The brace and the backquote are the neighbours of a to z in ASCII. The literal is split
  // because the A after \x84 would be read as another hex digit.
  st().InputLine = "abz{`\x84" "AZ09";
  UppercaseInput(program());
  EXPECT_EQ(st().InputLine, "ABZ{`\x84" "AZ09");
}

}  // namespace
}  // namespace zarnok::testing
