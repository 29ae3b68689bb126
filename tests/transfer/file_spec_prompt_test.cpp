// The file prompt: its first key, the options, the file list and the checks.
#include "transfer/transfer_test.h"

namespace zarnok::testing {
namespace {

class FileSpecPromptTest : public TransferTest {};

TEST_F(FileSpecPromptTest, EachCommandShowsItsHeadingAndThePrompt) {
  struct Case {
    const char* key;
    const char* heading;
  };
  for (const Case& c : {Case{"Alt-R", "===RECEIVE A FILE==="}, Case{"PgDn", "===RECEIVE A FILE==="},
                        Case{"Alt-T", "===TRANSMIT A FILE==="}, Case{"PgUp", "===TRANSMIT A FILE==="},
                        Case{"Alt-V", "===VIEW A FILE==="}, Case{"Alt-Y", "===DELETE A FILE==="}}) {
    sim.screen().clear();
    sim.screen().locate(2, 1);
    const int beeps = sim.beeps();
    Press(c.key);
    EXPECT_EQ(Row(3), c.heading) << c.key;
    EXPECT_EQ(Row(4), "   specification:") << c.key;
    EXPECT_EQ(sim.screen().col(), 18);
    EXPECT_EQ(sim.beeps() - beeps, 1);
    Press("Enter");
    EXPECT_EQ(Row(5), "===CANCELLED===") << c.key;
  }
}

TEST_F(FileSpecPromptTest, EnterBackspaceOrAnEmptyAnswerCancels) {
  for (const char* first : {"Enter", "Backspace"}) {
    sim.screen().clear();
    sim.screen().locate(2, 1);
    st().CurrentSpec = "B:OLD.TXT";
    Press("Alt-Y");
    const int beeps = sim.beeps();
    Press(first);
    EXPECT_EQ(Row(5), "===CANCELLED===") << first;
    EXPECT_EQ(sim.beeps() - beeps, 1);
    EXPECT_EQ(st().CurrentSpec, "") << first;
  }
  // A line emptied again with Backspace.
  sim.screen().clear();
  sim.screen().locate(2, 1);
  Press("Alt-V");
  Type("ab\b\b\r");
  EXPECT_EQ(Row(5), "===CANCELLED===") << Screen();
  EXPECT_EQ(Written(), "");
}

TEST_F(FileSpecPromptTest, AnExtendedKeyBeepsExceptAFunctionKeyWhichStartsTheAnswer) {
  st().FnKeyTexts[13] = "notes";  // Alt-F3
  WriteDiskFile("NOTES.TXT", "x\r\n");
  Press("Alt-V");
  const int beeps = sim.beeps();
  Press("Alt-A");
  Press("Up");
  EXPECT_EQ(sim.beeps() - beeps, 2);
  EXPECT_EQ(Row(4), "   specification:");
  Press("Alt-F3");
  EXPECT_EQ(Row(4), "   specification:notes");
  Type(".txt\r");
  EXPECT_EQ(st().LastViewSpec, "B:NOTES.TXT");
  EXPECT_EQ(st().ViewFileName, "B:NOTES.TXT");
}

TEST_F(FileSpecPromptTest, TheAnswerIsRememberedWithItsDriveAndSpaceBringsItBack) {
  WriteDiskFile("FILE.TXT", "text\r\n");
  Answer("Alt-V", "file.txt");
  EXPECT_EQ(st().LastViewSpec, "B:FILE.TXT");
  Press("Alt-V");  // the file is shown; Alt-V ends the view
  EXPECT_TRUE(ScreenHas("===VIEWING OF FILE B:FILE.TXT TERMINATED===")) << Screen();
  sim.screen().clear();
  sim.screen().locate(2, 1);
  Press("Alt-V");
  Press("Space");
  EXPECT_EQ(Row(4), "   specification:B:FILE.TXT");
  Type("\b\bXT\r");
  EXPECT_EQ(st().ViewFileName, "B:FILE.TXT");
  EXPECT_EQ(Row(5), std::string(28, '='));  // the name's length and 18
}

TEST_F(FileSpecPromptTest, SpaceAtTheDeletePromptBringsBackWhatThePromptLastLeft) {
  WriteDiskFile("A.TXT", "a\r\n");
  WriteDiskFile("B.TXT", "b\r\n");
  Answer("Alt-Y", "a.txt=b");  // the option is not part of what is left
  Type("n");
  Press("Alt-Y");
  Press("Space");
  EXPECT_TRUE(ScreenHas("   specification:B:A.TXT")) << Screen();
  Press("Enter");
  Type("n");
  Answer("Alt-Y", "?*.TXT");  // a file list leaves its pattern
  Press("Space");
  EXPECT_TRUE(ScreenHas("   specification:B:*.TXT")) << Screen();
}

TEST_F(FileSpecPromptTest, TheUnderlineIsTheNameAndEighteen) {
  WriteDiskFile("X.TXT", "x\r\n");
  Answer("Alt-V", "x.txt");
  EXPECT_EQ(Row(5), std::string(25, '='));
}

TEST_F(FileSpecPromptTest, AColonInsideTheOptionKeepsTheDriveOff) {
  Answer("Alt-T", "name=p:");
  EXPECT_EQ(st().LastTransmitSpec, "NAME=P:");
  EXPECT_EQ(st().PaceText, ":");
  EXPECT_EQ(Row(5), "*** File not found. Try again.") << Screen();  // NAME in the current folder
}

TEST_F(FileSpecPromptTest, TheDefaultPacingIsOfferedOnceOnThePromptRow) {
  st().DefaultPacingOption = "=P2";
  WriteDiskFile("NOTES.TXT", "hello\r\n");
  Press("Alt-T");
  Type("notes.txt");
  const int beeps = sim.beeps();
  Press("Enter");
  EXPECT_EQ(Row(4), "   specification:B:NOTES.TXT=P2") << Screen();
  EXPECT_EQ(sim.screen().row(), 4);
  EXPECT_EQ(sim.beeps() - beeps, 1);
  EXPECT_EQ(st().LastTransmitSpec, "B:NOTES.TXT");
  Press("Enter");
  EXPECT_EQ(st().LastTransmitSpec, "B:NOTES.TXT=P2");
  EXPECT_EQ(st().TransmitMode, "");  // the transmission has already ended
  EXPECT_TRUE(ScreenHas("===END OF FILE B:NOTES.TXT===")) << Screen();
  EXPECT_EQ(Written(), "\x0E" "T 0\rhello\r");  // paced: no line feed
}

TEST_F(FileSpecPromptTest, RemovingTheOfferedPacingSendsWithoutIt) {
  st().DefaultPacingOption = "=P2";
  WriteDiskFile("NOTES.TXT", "hi\r\n");
  Answer("Alt-T", "notes.txt");
  Type("\b\b\b\r");
  EXPECT_EQ(st().LastTransmitSpec, "B:NOTES.TXT");
  EXPECT_EQ(Written(), "\x0E" "T 0\rhi\r\n");  // a plain text send
}

TEST_F(FileSpecPromptTest, PacedOptionsSetThePaceTextAndValue) {
  WriteDiskFile("P.TXT", "");
  struct Case {
    const char* option;
    const char* text;
    float value;
  };
  for (const Case& c : {Case{"p5", "5", 5}, Case{"p>", ">", 0}, Case{"p0", "0", 0}, Case{"p", "", 0}}) {
    Answer("Alt-T", std::string("p.txt=") + c.option);
    EXPECT_EQ(st().PaceText, c.text) << c.option;
    EXPECT_FLOAT_EQ(st().PaceValue, c.value) << c.option;
    EXPECT_TRUE(ScreenHas("===END OF FILE B:P.TXT===")) << Screen();
  }
}

TEST_F(FileSpecPromptTest, BinaryOrXmodemNeedEightDataBits) {
  st().DataBits = "7";
  WriteDiskFile("F.TXT", "f\r\n");
  for (const char* key : {"Alt-V", "Alt-T", "Alt-R"}) {
    sim.screen().clear();
    sim.screen().locate(2, 1);
    Answer(key, "f.txt=b");
    EXPECT_EQ(Row(5), "*** You must communicate at 8 DATA BITS for binary or XMODEM ***") << key << Screen();
    EXPECT_EQ(Row(6), "");
    EXPECT_EQ(Row(7).rfind("Present parameters: ", 0), 0u) << Screen();
    Type("x");  // leaves the parameters menu
    EXPECT_FALSE(st().TransmitActive);
    EXPECT_FALSE(st().CaptureActive);
  }
  EXPECT_EQ(st().LastReceiveSpec, "B:F.TXT=B");  // remembered all the same
  EXPECT_FALSE(DiskFileExists("F.TXT=B"));
}

TEST_F(FileSpecPromptTest, XmodemTurnsStrippingOffAndABareDriveIsNoFileToReceiveInto) {
  st().StripPairCount = 2;
  Answer("Alt-R", "=x");
  EXPECT_EQ(st().LastReceiveSpec, "B:=X");
  EXPECT_TRUE(ScreenHas("*** Stripping disabled for XMODEM ***")) << Screen();
  EXPECT_EQ(st().StripPairCount, 0);
  // The file name is the bare drive "B:": it cannot be opened, and the prompt asks again.
  EXPECT_TRUE(ScreenHas("*** Not a valid file name. Try again.")) << Screen();
  EXPECT_FALSE(st().CaptureActive);
  Press("Enter");
  EXPECT_TRUE(ScreenHas("===CANCELLED===")) << Screen();
  EXPECT_EQ(st().StripPairCount, 0);  // it stays off after the transfer
}

TEST_F(FileSpecPromptTest, FileListsShowTheMatchingNames) {
  WriteDiskFile("ONE.TXT", "");
  WriteDiskFile("TWO.TXT", "");
  WriteDiskFile("THREE.DOC", "");
  struct Case {
    const char* spec;
    const char* row;
  };
  for (const Case& c : {Case{"?*.txt", "ONE.TXT           TWO.TXT"}, Case{"? a:*.doc", "THREE.DOC"},
                        Case{"?t*.*", "THREE.DOC         TWO.TXT"}, Case{"?", "ONE.TXT           qorvid.def"}}) {
    sim.screen().clear();
    sim.screen().locate(2, 1);
    Answer("Alt-V", c.spec);
    EXPECT_EQ(Row(5), "") << c.spec;
    EXPECT_EQ(Row(6).substr(0, std::string(c.row).size()), c.row) << c.spec << Screen();
    EXPECT_GT(RowShowing("   specification:"), 6) << c.spec;
    Press("Enter");
  }
}

TEST_F(FileSpecPromptTest, AListWithNoMatchSaysSoAndThePromptFollows) {
  const int beeps = sim.beeps();
  Answer("Alt-V", "?*.zzz");
  EXPECT_EQ(Row(6), "*** File(s) not found. Try again.") << Screen();
  EXPECT_EQ(Row(7), "   specification:");
  EXPECT_EQ(sim.beeps() - beeps, 2);
  Answer("Alt-V", "?../*.*");  // a pattern that would leave the drive's folder is no pattern
  EXPECT_TRUE(ScreenHas("*** File(s) not found. Try again.")) << Screen();
}

TEST_F(FileSpecPromptTest, AFileThatCannotBeOpenedIsReportedAndThePromptComesAgain) {
  Answer("Alt-V", "missing.txt");
  EXPECT_EQ(Row(5), "*** File not found. Try again.") << Screen();
  EXPECT_EQ(Row(6), "   specification:");
  EXPECT_EQ(Row(3), "===VIEW A FILE===");  // the heading is not shown again
  WriteDiskFile("HERE.TXT", "here\r\n");
  Type("here.txt\r");
  EXPECT_EQ(st().ViewFileName, "B:HERE.TXT");
  EXPECT_TRUE(ScreenHas("here")) << Screen();
}

TEST_F(FileSpecPromptTest, OpeningErrorsGiveTheirReasons) {
  struct Case {
    int error;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {err::kTooManyFiles, {"*** Either too many files, or", "*** Not a valid file name. Try again."}},
      {err::kWriteProtected, {"*** Disk is write protected. Try again."}},
      {err::kDiskNotReady, {"*** Check disk drive. Try again."}},
      {err::kDiskMediaError, {"*** Disk media error. Try again."}},
      {err::kFileAlreadyOpen, {"***  Try again."}},  // a number with no reason text
  };
  WriteDiskFile("F.TXT", "f\r\n");
  for (const Case& c : cases) {
    for (const char* key : {"Alt-R", "Alt-T", "Alt-V", "Alt-Y"}) {
      sim.screen().clear();
      sim.screen().locate(2, 1);
      sim.faults().failNext("file.open", c.error, "F.TXT");
      Answer(key, "f.txt");
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(Row(5 + static_cast<int>(i)), c.lines[i]) << key << " " << c.error << Screen();
      }
      EXPECT_EQ(Row(5 + static_cast<int>(c.lines.size())), "   specification:") << key;
      Press("Enter");
    }
  }
  EXPECT_FALSE(st().CaptureActive);
  EXPECT_FALSE(st().TransmitActive);
}

TEST_F(FileSpecPromptTest, NamesThatLeaveTheDriveFolderAreRefused) {
  const std::filesystem::path outside = sim.diskFolder().parent_path() / "zarnok-outside-test.txt";
  std::filesystem::remove(outside);
  for (const char* name : {"../zarnok-outside-test.txt", "..\\zarnok-outside-test.txt", "b:..", "a:.", "sub/x.txt",
                           "/etc/passwd", "a:b:c", "x.txt\x01", "=x"}) {
    for (const char* key : {"Alt-R", "Alt-V", "Alt-Y"}) {
      sim.screen().clear();
      sim.screen().locate(2, 1);
      Answer(key, name);
      EXPECT_TRUE(ScreenHas("*** Not a valid file name. Try again.")) << key << " " << name << Screen();
      Press("Enter");
    }
  }
  EXPECT_FALSE(std::filesystem::exists(outside));
  EXPECT_FALSE(st().CaptureActive);
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder() / "sub"));
}

}  // namespace
}  // namespace zarnok::testing
