// Viewing a file page by page and deleting a file after its first lines.
#include "transfer/transfer_test.h"

namespace zarnok::testing {
namespace {

class ViewTest : public TransferTest {
 protected:
  void View(const std::string& bytes, std::string_view name = "V.TXT") {
    WriteDiskFile(std::string(name), bytes);
    Answer("Alt-V", name);
  }
  static constexpr const char* kEnd = "===END OF FILE B:V.TXT ===";
};

TEST_F(ViewTest, AShortFileIsOnePageAndSpaceBringsTheEnd) {
  View(TextLines(20));
  EXPECT_EQ(Row(25).rfind("\x10 Viewing B:V.TXT  Hit <space> to continue  (Alt-V to terminate)", 0), 0u) << Screen();
  // The underline on row 5, three line ends, then the twenty lines (the screen has scrolled).
  EXPECT_EQ(Row(4), "line 1") << Screen();
  EXPECT_EQ(Row(23), "line 20");
  EXPECT_FALSE(ScreenHas(kEnd));
  const int beeps = sim.beeps();
  Press("Space");
  EXPECT_TRUE(ShowsLine(kEnd)) << Screen();
  EXPECT_EQ(sim.beeps() - beeps, 1);
  EXPECT_EQ(Row(25).substr(1, 16), "Fn-E=Cont. Print");
  EXPECT_FALSE(sim.platform().channels.isOpen(kAuxChannel));
}

TEST_F(ViewTest, TwentyFiveLinesTakeTwoPages) {
  View(TextLines(25));
  EXPECT_TRUE(ShowsLine("line 20"));
  EXPECT_FALSE(ScreenHas("line 21"));
  Press("Space");
  EXPECT_EQ(Row(23), "line 25") << Screen();  // the other reads of the page write nothing
  EXPECT_EQ(Row(24), "");
  EXPECT_FALSE(ScreenHas(kEnd));
  Press("Space");
  EXPECT_TRUE(ShowsLine(kEnd)) << Screen();
}

TEST_F(ViewTest, OtherKeysBeepAndAltVEndsTheView) {
  View(TextLines(50));
  const int beeps = sim.beeps();
  Type("x\r");
  Press("F1");
  EXPECT_EQ(sim.beeps() - beeps, 3);
  EXPECT_FALSE(ScreenHas("line 21"));
  Press("Alt-V");
  EXPECT_TRUE(ShowsLine("===VIEWING OF FILE B:V.TXT TERMINATED===")) << Screen();
  EXPECT_FALSE(sim.platform().channels.isOpen(kAuxChannel));
}

TEST_F(ViewTest, LongLinesCountForTheScreenLinesTheyTake) {
  // A 100-character line takes two screen lines and leaves the cursor after it, so the next
  // line goes on on the same row; a 160-character one takes three.
  std::string file = std::string(100, 'a') + "\r\n" + "next\r\n" + std::string(160, 'b') + "\r\n";
  file += TextLines(20);
  View(file);
  EXPECT_TRUE(ScreenHas(std::string(20, 'a') + "next" + std::string(56, ' '))) << Screen();
  EXPECT_TRUE(ShowsLine("line 14")) << Screen();  // 2 + 1 + 3 screen lines, then 14 more
  EXPECT_FALSE(ScreenHas("line 15")) << Screen();
  Press("Space");
  EXPECT_TRUE(ShowsLine("line 20"));
}

TEST_F(ViewTest, AFileWithoutLineEndsOrWithBinaryBytesIsShownPageByPage) {
  std::string binary;
  for (int i = 0; i < 4000; ++i) binary.push_back(static_cast<char>(i % 256 == 26 ? 'z' : i % 256));
  for (const std::string& file : {std::string(2000, 'q'), binary}) {
    View(file);
    for (int page = 0; page < 10 && !ScreenHas(kEnd); ++page) Press("Space");
    EXPECT_TRUE(ScreenHas(kEnd)) << Screen();
    EXPECT_FALSE(st().TransmitActive);
    sim.screen().clear();
    sim.screen().locate(2, 1);
  }
}

TEST_F(ViewTest, AnEmptyFileEndsAtOnce) {
  View("");
  EXPECT_TRUE(ShowsLine(kEnd)) << Screen();
}

TEST_F(ViewTest, AViewReleasesAnXoffThatIsStillOwed) {
  st().XoffSent = true;
  View("x\r\n");
  Press("Space");
  EXPECT_EQ(Written(), "\x11");
  EXPECT_FALSE(st().XoffSent);
}

class DeleteTest : public TransferTest {};

TEST_F(DeleteTest, TheFirstFiveLinesThenTheQuestion) {
  WriteDiskFile("D.TXT", TextLines(8));
  Answer("Alt-Y", "d.txt");
  EXPECT_EQ(Row(6), "***The first 5 lines are:") << Screen();
  EXPECT_EQ(Row(7), "line 1");
  EXPECT_EQ(Row(11), "line 5");
  EXPECT_EQ(Row(12), "***ARE YOU SURE (y/n)?");
  const int beeps = sim.beeps();
  Type("y");
  EXPECT_EQ(Row(12), "***ARE YOU SURE (y/n)?y");
  EXPECT_EQ(Row(13), " (deleted)");
  EXPECT_EQ(Row(14), "===Proceed ...");
  EXPECT_EQ(sim.beeps() - beeps, 1);
  EXPECT_FALSE(DiskFileExists("D.TXT"));
  EXPECT_FALSE(sim.platform().channels.isOpen(kAuxChannel));
}

TEST_F(DeleteTest, AnyOtherAnswerKeepsTheFile) {
  WriteDiskFile("D.TXT", "only\r\ntwo\r\n");
  for (const char* answer : {"n", "\r", "Y "}) {
    sim.screen().clear();
    sim.screen().locate(2, 1);
    Answer("Alt-Y", "d.txt");
    EXPECT_EQ(Row(7), "only");
    EXPECT_EQ(Row(8), "two");
    EXPECT_EQ(Row(9), "***ARE YOU SURE (y/n)?");  // fewer than five lines: only those
    Type(std::string(answer).substr(0, 1));
    if (std::string(answer) == "Y ") break;
    EXPECT_TRUE(ShowsLine(" (not deleted)")) << Screen();
    EXPECT_TRUE(DiskFileExists("D.TXT"));
  }
  EXPECT_FALSE(DiskFileExists("D.TXT"));  // upper-case Y deletes too
}

TEST_F(DeleteTest, AnExtendedKeyAnswersWithItsFirstByte) {
  WriteDiskFile("D.TXT", "x\r\n");
  Answer("Alt-Y", "d.txt");
  Press("F1");
  EXPECT_TRUE(ShowsLine(" (not deleted)")) << Screen();
}

TEST_F(DeleteTest, AFileThatCannotBeDeletedIsReported) {
  WriteDiskFile("D.TXT", "x\r\n");
  sim.faults().failNext("file.delete", err::kWriteProtected);
  Answer("Alt-Y", "d.txt");
  Type("y");
  EXPECT_TRUE(ShowsLine("*** Can't read/write file in the default drive.")) << Screen();
  EXPECT_TRUE(ShowsLine("Correct and hit any key to resume.."));
  EXPECT_TRUE(DiskFileExists("D.TXT"));
  Press("Enter");
  EXPECT_FALSE(st().TransmitActive);
  EXPECT_TRUE(ScreenHas("===Proceed ...")) << Screen();
}

TEST_F(DeleteTest, ADeleteDuringASendGivesTheFileBackToIt) {
  WriteDiskFile("D.TXT", "x\r\n");
  std::string data(700, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  WriteDiskFile("F.BIN", data);
  sim.press("Alt-T");
  sim.type("f.bin=b\r");
  sim.press("Alt-Y");
  sim.type("d.txt\ry");
  Run();
  EXPECT_FALSE(DiskFileExists("D.TXT"));
  EXPECT_EQ(Written(), "\x0E" "T 0\r" + data);
}

}  // namespace
}  // namespace zarnok::testing
