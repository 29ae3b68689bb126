// The ANSI display mode: received control sequences as today's bulletin boards send them.
#include "core/display/ansi_display.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ansi_cuts.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

// The whole program with --ansi, on a clean terminal area with the board's colours reset.
class AnsiDisplayTest : public ProgramTest {
 protected:
  void SetUp() override {
    program().st.AnsiOn = true;
    BootToCleanScreen();
    Receive("\x1b[0m\x1b[2J");
    sim.com1().clearWritten();
  }
  // The attribute byte of a cell: blink, background, foreground.
  int Attr(int row, int col) { return sim.screen().attrAt(row, col); }
  std::pair<int, int> Cursor() { return {sim.screen().row(), sim.screen().col()}; }
};

constexpr int kNormal = 0x07;  // light grey on black, the defaults

TEST_F(AnsiDisplayTest, CursorMovesStopAtTheEdgesOfRows1To24) {
  struct Case {
    const char* bytes;
    int row, col;
  };
  const Case cases[] = {
      {"\x1b[5;10H", 5, 10},          {"\x1b[5;10f", 5, 10},         {"\x1b[5;10H\x1b[H", 1, 1},
      {"\x1b[0;0H", 1, 1},            {"\x1b[7H", 7, 1},             {"\x1b[;9H", 1, 9},
      {"\x1b[30;90H", 24, 80},        {"\x1b[25;1H", 24, 1},         {"\x1b[10;10H\x1b[3A", 7, 10},
      {"\x1b[10;10H\x1b[A", 9, 10},   {"\x1b[10;10H\x1b[0A", 9, 10}, {"\x1b[10;10H\x1b[99A", 1, 10},
      {"\x1b[10;10H\x1b[2B", 12, 10}, {"\x1b[10;10H\x1b[99B", 24, 10}, {"\x1b[10;10H\x1b[5C", 10, 15},
      {"\x1b[10;10H\x1b[99C", 10, 80}, {"\x1b[10;10H\x1b[4D", 10, 6}, {"\x1b[10;10H\x1b[99D", 10, 1},
      {"\x1b[3;4H\x1b[s\x1b[9;9H\x1b[u", 3, 4}, {"\x1b[3;4H\x1b" "7\x1b[9;9H\x1b" "8", 3, 4},
      {"\x1b[u", 1, 1},  // nothing saved yet: the top left
  };
  for (const Case& c : cases) {
    Receive(std::string("\x1b[H\x1b[s") + c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiDisplayTest, TheCursorCanBeHiddenAndShown) {
  Receive("\x1b[?25l");
  EXPECT_FALSE(sim.screen().cursorVisible());
  Receive("text");
  EXPECT_FALSE(sim.screen().cursorVisible());
  Receive("\x1b[?25h");
  EXPECT_TRUE(sim.screen().cursorVisible());
}

TEST_F(AnsiDisplayTest, ErasingTheDisplayAndTheLine) {
  struct Case {
    const char* bytes;
    std::string row1, row2, row3;
    int row, col;
  };
  const std::string a(10, 'A'), b(10, 'B'), c(10, 'C');
  const Case cases[] = {
      {"\x1b[2;5H\x1b[K", a, "BBBB", c, 2, 5},       {"\x1b[2;5H\x1b[0K", a, "BBBB", c, 2, 5},
      {"\x1b[2;5H\x1b[1K", a, "     BBBBB", c, 2, 5}, {"\x1b[2;5H\x1b[2K", a, "", c, 2, 5},
      {"\x1b[2;5H\x1b[J", a, "BBBB", "", 2, 5},      {"\x1b[2;5H\x1b[1J", "", "     BBBBB", c, 2, 5},
      {"\x1b[2;5H\x1b[2J", "", "", "", 1, 1},         {"\x1b[2;5H\x1b[3J", a, b, c, 2, 5},
      {"\x1b[2;5H\f", "", "", "", 1, 1},              {"\x1b[2;5H\x1b[M", a, c, "", 2, 1},
      {"\x1b[2;5H\x1b[2M", a, "", "", 2, 1},          {"\x1b[1;5H\x1b[99M", "", "", "", 1, 1},
  };
  for (const Case& k : cases) {
    Receive("\x1b[2J" + a + "\r\n" + b + "\r\n" + c + k.bytes);
    EXPECT_EQ(Row(1), k.row1) << ::testing::PrintToString(k.bytes);
    EXPECT_EQ(Row(2), k.row2) << ::testing::PrintToString(k.bytes);
    EXPECT_EQ(Row(3), k.row3) << ::testing::PrintToString(k.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(k.row, k.col)) << ::testing::PrintToString(k.bytes);
  }
}

TEST_F(AnsiDisplayTest, ErasingUsesTheCurrentBackground) {
  Receive("abc\x1b[44m\x1b[2K");
  EXPECT_EQ(Row(1), "");
  EXPECT_EQ(Attr(1, 1), 0x17);
  EXPECT_EQ(Attr(1, 80), 0x17);
  Receive("\x1b[2J");
  EXPECT_EQ(Attr(24, 80), 0x17);
  EXPECT_EQ(Attr(25, 1), kNormal);  // the status line is not the ANSI screen's
}

TEST_F(AnsiDisplayTest, LineEndsAndOtherControlCodes) {
  struct Case {
    std::string bytes;
    std::string row1, row2;
    int row, col;
  };
  const Case cases[] = {
      {"ab\rc", "cb", "", 1, 2},
      {"ab\nc", "ab", "  c", 2, 4},
      {"ab\r\nc", "ab", "c", 2, 2},
      {"abc\b\bX", "aXc", "", 1, 3},
      {"\bX", "X", "", 1, 2},
      {"a\tb", "a       b", "", 1, 10},
      {std::string("a\x7F\0b", 4), "ab", "", 1, 3},  // DEL and NUL are padding
      {"\x01\x0E\x1C", "\x01\x0E\x1C", "", 1, 4},    // other control codes are glyphs
      {"\x1b[1;79Habc", std::string(78, ' ') + "ab", "c", 2, 2},
  };
  for (const Case& c : cases) {
    Receive("\x1b[2J" + c.bytes);
    EXPECT_EQ(Row(1), c.row1) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(2), c.row2) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Cursor(), std::make_pair(c.row, c.col)) << ::testing::PrintToString(c.bytes);
  }
  const int beeps = sim.beeps();
  Receive("\a");
  EXPECT_EQ(sim.beeps(), beeps + 1);
}

TEST_F(AnsiDisplayTest, ALineFeedOnRow24ScrollsRows1To24) {
  sim.screen().locate(25, 1);
  sim.screen().write("status line");
  sim.screen().locate(1, 1);
  Receive("top\x1b[24;1Hlast\n");
  EXPECT_EQ(Row(23), "last");
  EXPECT_EQ(Row(24), "");
  EXPECT_EQ(Cursor(), std::make_pair(24, 5));
  EXPECT_EQ(Row(25), "status line");
  Receive("\x1b[24;80Hxy");  // the 80th column wraps at once, as DOS did
  EXPECT_EQ(Row(23), std::string(79, ' ') + "x");
  EXPECT_EQ(Row(24), "y");
}

TEST_F(AnsiDisplayTest, GraphicRenditionSetsTheColours) {
  struct Case {
    const char* bytes;
    int attr;
  };
  const Case cases[] = {
      {"\x1b[0m", kNormal},        {"\x1b[m", kNormal},          {"\x1b[1;33m", 0x0E},     {"\x1b[01;33m", 0x0E},
      {"\x1b[33;44m", 0x16},       {"\x1b[5;31m", 0x84},         {"\x1b[7m", 0x70},        {"\x1b[1;7m", 0x78},
      {"\x1b[8m", 0x00},           {"\x1b[44;8m", 0x11},         {"\x1b[1;22m", kNormal},  {"\x1b[5;25m", kNormal},
      {"\x1b[7;27m", kNormal},     {"\x1b[8;28m", kNormal},      {"\x1b[31;39m", kNormal}, {"\x1b[41;49m", kNormal},
      {"\x1b[31;99;42m", 0x24},    {"\x1b[1;31;42;5m", 0xAC},    {"\x1b[32m\x1b[0m", kNormal},
      {"\x1b[36m\x1b[;1m", 0x0F},  {"\x1b[1m\x1b[34m", 0x09},
  };
  for (const Case& c : cases) {
    Receive(std::string("\x1b[0m\x1b[H") + c.bytes + "X");
    EXPECT_EQ(Attr(1, 1), c.attr) << ::testing::PrintToString(c.bytes);
  }
}

// The board's colours become the program's: its own screens and row 25 use them.
TEST_F(AnsiDisplayTest, TheProgramTakesTheBoardsColours) {
  Receive("\x1b[33;44mcoloured");
  EXPECT_EQ(st().ForegroundColor, 6);
  EXPECT_EQ(st().BackgroundColor, 1);
  Press("Alt-C");
  EXPECT_EQ(Attr(25, 1), 0x16);
  EXPECT_EQ(Attr(25, 2), 0x61);
  Receive("\x1b[0m");
  EXPECT_EQ(st().ForegroundColor, 7);
  EXPECT_EQ(st().BackgroundColor, 0);
  // Reverse and concealed text are the board's drawing only.
  Receive("\x1b[7;8m");
  Press("Alt-E");
  EXPECT_EQ(Attr(sim.screen().row() - 1, 1), kNormal);
}

TEST_F(AnsiDisplayTest, UnknownAndMalformedSequencesDropOnlyThemselves) {
  struct Case {
    std::string bytes;
    std::string row1;
  };
  const Case cases[] = {
      {"a\x1b[5Xb", "ab"},           {"a\x1b[1;2;3zb", "ab"},     {"a\x1b[?1049hb", "ab"},  {"a\x1b[=7hb", "ab"},
      {"a\x1b[>cb", "ab"},           {"a\x1b(Bb", "ab"},          {"a\x1b]0;title\ab", "ab"}, {"a\x1b]0;t\x1b\\b", "ab"},
      {"a\x1bZb", "ab"},             {"a\x1b" "cb", "ab"},        {"a\x1bxyz", "ayz"},      {"a\x1b[1:2mb", "ab"},
      {"a\x1b[2;1?mb", "ab"},        {"a\x1b[ qb", "ab"},         {"ab\x1b[1;2\rc", "cb"},  {"a\x1b[\x1b[Kb", "ab"},
      {"a\x1b\x1b[0mb", "ab"},       {"a\x1b\xC9" "b", "a\xC9" "b"}, {"a\x1b\rb", "b"},
      {"a\x1b[" + std::string(70, '1') + "mb", "ab"},
      {"a\x1b]" + std::string(300, 'x') + "b", "a" + std::string(300 - 255, 'x') + "b"},  // a string ends
  };
  for (const Case& c : cases) {
    Receive("\x1b[2J\x1b[0m" + c.bytes);
    EXPECT_EQ(Row(1), c.row1) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Attr(1, 2), kNormal) << ::testing::PrintToString(c.bytes);
  }
  EXPECT_EQ(Written(), "");
  // 64 bytes are read, 65 are too many.
  Receive("\x1b[2J\x1b[" + std::string(60, '0') + "1mx");
  EXPECT_EQ(Attr(1, 1), 0x0F);
  Receive("\x1b[0m\x1b[" + std::string(61, '0') + "1my");
  EXPECT_EQ(Row(1), "xy");
  EXPECT_EQ(Attr(1, 2), kNormal);
}

TEST_F(AnsiDisplayTest, SequencesSplitAcrossChunks) {
  for (const char* piece : {"a\x1b", "[", "1;3", "3", "mb\x1b[", "5;", "10", "H", "c\x1b[6", "n"}) Receive(piece);
  EXPECT_EQ(Row(1), "ab");
  EXPECT_EQ(Attr(1, 2), 0x0E);
  EXPECT_EQ(Row(5), std::string(9, ' ') + "c");
  EXPECT_EQ(Written(), "\x1b[5;11R");
}

TEST_F(AnsiDisplayTest, RepliesGoDownTheLine) {
  struct Case {
    const char* bytes;
    const char* reply;
  };
  const Case cases[] = {
      {"\x1b[5;10H\x1b[6n", "\x1b[5;10R"}, {"\x1b[24;80H\x1b[6n", "\x1b[24;80R"}, {"\x1b[5n", "\x1b[0n"},
      {"\x1b[c", "\x1b[?1;0c"},           {"\x1b[0c", "\x1b[?1;0c"},            {"\x1b[n", ""},
      {"\x1b[1c", ""},                    {"\x1b[?6n", ""},
  };
  for (const Case& c : cases) {
    sim.com1().clearWritten();
    Receive(c.bytes);
    EXPECT_EQ(Written(), c.reply) << ::testing::PrintToString(c.bytes);
  }
}

// A board asking for the cursor position in a loop cannot make the program send more than it
// receives (after a small allowance), however the questions are spread over chunks.
TEST_F(AnsiDisplayTest, RepliesAreBoundedByWhatIsReceived) {
  std::string questions;
  for (int i = 0; i < 2000; ++i) questions += "\x1b[24;80H\x1b[6n";  // 13 bytes for an 8-byte reply
  for (size_t at = 0; at < questions.size(); at += 1300) Receive(questions.substr(at, 1300));
  EXPECT_EQ(Written().size(), 2000u * 8);  // all answered: they came no faster than the replies
  sim.com1().clearWritten();
  std::string bare;
  for (int i = 0; i < 2000; ++i) bare += "\x1b[6n";  // 4 bytes for a 6-byte reply
  for (size_t at = 0; at < bare.size(); at += 1000) Receive(bare.substr(at, 1000));
  EXPECT_LE(Written().size(), bare.size() + kAnsiReplyCredit);
  EXPECT_GT(Written().size(), bare.size() * 3 / 4);
}

TEST_F(AnsiDisplayTest, CaptureAndPrintoutSeeTheSequences) {
  Press("Ctrl-PgUp");
  sim.platform().channels.setPrinterWidth("LPT1:", 255);
  Receive("x\x1b[1;33my\r\n");
  EXPECT_EQ(sim.printer(1).printed, "x\x1b[1;33my\r");
}

TEST_F(AnsiDisplayTest, The3101ModeTakesPrecedence) {
  st().Ibm3101On = true;
  Receive("\x1b[31m");
  EXPECT_EQ(st().ForegroundColor, 7);
  st().Ibm3101On = false;
  Receive("\x1b[31m");
  EXPECT_EQ(st().ForegroundColor, 4);
}

TEST_F(AnsiDisplayTest, SplitScreenKeepsTheAnsiCursorInTheReceiveArea) {
  Receive("\x1b[10;10H");
  Press("Ctrl-Home");
  Receive("\x1b[5;5Hhere\x1b[6n");
  EXPECT_EQ(Row(5), "    here");
  EXPECT_EQ(Cursor(), std::make_pair(25, 1));
  EXPECT_EQ(Written(), "\x1b[5;9R");
  Receive("!");
  EXPECT_EQ(Row(5), "    here!");
}

// The tune goes to the speaker's tune player: two notes, each a tone and its rest.
TEST_F(AnsiDisplayTest, MusicIsPlayedAndLeavesTheScreenAlone) {
  struct Case {
    const char* bytes;
    double first_hz;
  };
  const Case cases[] = {{"a\x1b[MFT120O3L4AB\x0e" "b", 440.0},   // ESC[M and a style: the M is the tune's
                        {"a\x1b[NO3L4BA\x0e" "b", 493.88},       // BANSI's ESC[N
                        {"a\x1b[O3L4AB\x0e" "b", 440.0}};        // ESC[ tune Ctrl-N
  for (const Case& c : cases) {
    Receive("\x1b[2J");
    const std::size_t before = sim.soundEvents().size();
    Receive(c.bytes);
    const auto& ev = sim.soundEvents();
    ASSERT_EQ(ev.size() - before, 4u) << ::testing::PrintToString(c.bytes);
    EXPECT_NEAR(ev[before].hz, c.first_hz, 0.01) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(Row(1), "ab") << ::testing::PrintToString(c.bytes);
  }
}

class AnsiFirstScreenTest : public ProgramTest {};

TEST_F(AnsiFirstScreenTest, SaysWhichDisplayModeIsInForce) {
  Start();
  sim.runFor(Ticks(10));
  EXPECT_NE(Row(21).find("Display mode: the PC Jr's escape sequences (--ansi for ANSI boards)."), std::string::npos)
      << Screen();
}

TEST_F(AnsiFirstScreenTest, SaysAnsiWithAnsi) {
  st().AnsiOn = true;
  Start();
  sim.runFor(Ticks(10));
  EXPECT_NE(Row(21).find("Display mode: ANSI"), std::string::npos) << Screen();
}

// Without --ansi the program's own escape family reads the same bytes: ESC[K hides what follows
// until one of its terminators.
class AnsiModeOffTest : public ProgramTest {};

TEST_F(AnsiModeOffTest, TheDefaultModeIsUnchanged) {
  BootToCleanScreen();
  Receive("a\x1b[Khidden\x1b[0mb");
  EXPECT_EQ(Row(2), "ab");
}

// --- the display alone: tunes, and chunk boundaries anywhere --------------------------------

class AnsiAloneTest : public ::testing::Test {
 protected:
  void Show(std::string_view bytes) { AnsiDisplayChunk(st, screen, out, bytes); }
  std::string Row(int r) { return screen.rowTrimmed(r); }
  SharedState st;
  TextScreen screen;
  RecordingOutlet out;
};

// The interpreter through its own interface: bytes in, in chunks; the screen, the colours it
// leaves in the shared state and its replies out.
TEST(AnsiInterpreterTest, ChunksInScreenColoursAndRepliesOut) {
  struct Case {
    std::string what;
    std::vector<std::string> chunks;
    std::string row1;
    int row, col;
    int fg, bg;   // ForegroundColor, BackgroundColor left in the shared state
    int attr;     // of the cell at row 1, column 1
    std::string replies;
  };
  const std::vector<Case> cases = {
      {"plain text", {"ab"}, "ab", 1, 3, 7, 0, 0x07, ""},
      {"a position, then text", {"\x1b[1;10Hx"}, std::string(9, ' ') + "x", 1, 11, 7, 0, 0x07, ""},
      {"colours go into the shared state", {"\x1b[33;44mX"}, "X", 1, 2, 6, 1, 0x16, ""},
      {"a sequence split over chunks", {"\x1b[1;", "31mY"}, "Y", 1, 2, 4, 0, 0x0C, ""},
      {"reset to the base colours", {"\x1b[31;42m", "\x1b[0mZ"}, "Z", 1, 2, 7, 0, 0x07, ""},
      {"reverse is drawing only", {"\x1b[7mR"}, "R", 1, 2, 7, 0, 0x70, ""},
      {"the cursor position report", {"\x1b[1;5H\x1b[6n"}, "", 1, 5, 7, 0, 0x07, "\x1b[1;5R"},
      {"a status report and the device attributes", {"\x1b[5n\x1b[c"}, "", 1, 1, 7, 0, 0x07, "\x1b[0n\x1b[?1;0c"},
      {"an unknown sequence drops only itself", {"a\x1b[5Xb"}, "ab", 1, 3, 7, 0, 0x07, ""},
      {"a line feed keeps the column", {"ab\nc"}, "ab", 2, 4, 7, 0, 0x07, ""},
  };
  for (const Case& c : cases) {
    SharedState st;
    TextScreen screen;
    RecordingOutlet out;
    for (const std::string& chunk : c.chunks) AnsiDisplayChunk(st, screen, out, chunk);
    EXPECT_EQ(screen.rowTrimmed(1), c.row1) << c.what;
    EXPECT_EQ(std::make_pair(screen.row(), screen.col()), std::make_pair(c.row, c.col)) << c.what;
    EXPECT_EQ(st.ForegroundColor, c.fg) << c.what;
    EXPECT_EQ(st.BackgroundColor, c.bg) << c.what;
    EXPECT_EQ(screen.attrAt(1, 1), c.attr) << c.what;
    EXPECT_EQ(out.replies, c.replies) << c.what;
    // The program's own screens go on in the board's colours, without its reverse.
    EXPECT_EQ(screen.background(), c.bg) << c.what;
  }
}

TEST(AnsiInterpreterTest, ASequenceLeftOpenIsCarriedInTheStateAndACursorOnRow25ComesBack) {
  SharedState st;
  TextScreen screen;
  RecordingOutlet out;
  AnsiDisplayChunk(st, screen, out, "\x1b[2;");
  EXPECT_EQ(st.Ansi.Mode, AnsiMode::Csi);
  EXPECT_EQ(st.Ansi.Sequence, "\x1b[2;");
  AnsiDisplayChunk(st, screen, out, "3H");
  EXPECT_EQ(st.Ansi.Mode, AnsiMode::Text);
  EXPECT_EQ(std::make_pair(screen.row(), screen.col()), std::make_pair(2, 3));
  screen.locate(25, 7);  // where the program's own status line left it
  AnsiDisplayChunk(st, screen, out, "z");
  EXPECT_EQ(screen.rowTrimmed(24), std::string(6, ' ') + "z");
  EXPECT_EQ(screen.rowTrimmed(25), "");
}

TEST_F(AnsiAloneTest, MusicSequencesHandTheirTuneToThePlayer) {
  struct Case {
    const char* bytes;
    const char* tune;
  };
  const Case cases[] = {
      {"\x1b[MFT120O3CDE\x0e", "MFT120O3CDE"}, {"\x1b[MB O3 L8 C\x0e", "MB O3 L8 C"}, {"\x1b[Mbcd\x0e", "Mbcd"},
      {"\x1b[M T120 C\x0e", " T120 C"},        {"\x1b[M\x0e", nullptr},             {"\x1b[NT200CC\x0e", "T200CC"},
      {"\x1b[N37\x0e", "N37"},                 {"\x1b[NMF C\x0e", "MF C"},          {"\x1b[T120CDE\x0e", "T120CDE"},
      {"\x1b[CDE\x0e", "CDE"},                 {"\x1b[O4L16C#D-E.\x0e", "O4L16C#D-E."}, {"\x1b[2MCDE\x0e", "CDE"},
  };
  for (const Case& c : cases) {
    screen.clear();
    Show("x\x1b[s");
    out.tunes.clear();
    Show(c.bytes);
    if (c.tune == nullptr) {
      EXPECT_TRUE(out.tunes.empty()) << ::testing::PrintToString(c.bytes);
    } else {
      EXPECT_EQ(out.tunes, std::vector<std::string>{c.tune}) << ::testing::PrintToString(c.bytes);
    }
    // The tune leaves the screen and the cursor as they were.
    EXPECT_EQ(Row(1), "x") << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(screen.col(), 2) << ::testing::PrintToString(c.bytes);
  }
}

TEST_F(AnsiAloneTest, DeleteLineWhenNoTuneFollows) {
  Show("one\r\ntwo\r\nthree\r\nfour\x1b[2;5H\x1b[2MBAD FACE\r");
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(2), "BAD FACE");
  EXPECT_EQ(Row(3), "");
  EXPECT_TRUE(out.tunes.empty());
  // What may still be a tune is shown at once, as the text it also is.
  Show("\x1b[1;1H\x1b[MAD");
  EXPECT_EQ(Row(1), "ADD FACE");
  EXPECT_EQ(Row(2), "");
  Show("D\x0e");  // ... and taken back when it was one after all
  EXPECT_EQ(Row(1), "one");
  EXPECT_EQ(Row(2), "BAD FACE");
  EXPECT_EQ(out.tunes, std::vector<std::string>{"ADD"});
}

TEST_F(AnsiAloneTest, ATuneMaySpanChunks) {
  Show("x\x1b[MFT1");
  Show("20C");
  Show("DE\x0e" "y");
  EXPECT_EQ(out.tunes, std::vector<std::string>{"MFT120CDE"});
  EXPECT_EQ(Row(1), "xy");
}

TEST_F(AnsiAloneTest, WhatTheProgramWroteMeanwhileEndsATuneInDoubt) {
  Show("x\x1b[NFC");
  screen.locate(5, 1);
  screen.write("===ECHO ON===");
  screen.locate(1, 4);
  Show("DE\x0e");
  EXPECT_TRUE(out.tunes.empty());
  EXPECT_EQ(Row(1), "xFCDE\x0e");
  EXPECT_EQ(Row(5), "===ECHO ON===");
}

TEST_F(AnsiAloneTest, ATuneLongerThan255CharactersIsText) {
  const std::string notes(300, 'C');
  Show("\x1b[MF" + notes + "\x0e");
  EXPECT_TRUE(out.tunes.empty());
  EXPECT_EQ(screen.charAt(1, 1), 'F');
}

// Any text cut into chunks anywhere shows as it does in one piece, with the same replies.
TEST_F(AnsiAloneTest, EveryChunkBoundaryGivesTheSameScreen) {
  const std::string text =
      "\x1b[2J\x1b[1;33;44mA\x1b[5;10HB\x1b[6n\x1b[K\x1b[sC\x1b[u\x1b[2MD\x1b[MFCDE\x0e\x1b]0;t\aE\x1b(B"
      "\x1b[?25l\r\nF\x1b[12;1H\x1b[1JG\x1b[" + std::string(70, '9') + "mH\x1b[0;7mI\x1b[CJ";
  const auto whole = ExpectTheSameWhereverCut(text, 7);
  EXPECT_EQ(whole->out.replies, "\x1b[5;11R");
  EXPECT_EQ(whole->out.tunes, std::vector<std::string>{"MFCDE"});
}

}  // namespace
}  // namespace zarnok::testing
