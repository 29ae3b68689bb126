// The entry editor under the directory page: revising an entry field by field, the final
// question, the dialing strings and clearing a range.
#include "dialing/directory_screen.h"
#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

class EntryEditorTest : public DialingTest {
 protected:
  // The directory screen, then R for the editor's prompt.
  void OpenEditor() {
    OpenDirectoryScreen();
    Answer("R");
    ASSERT_EQ(Row(21).substr(0, 33), "Revise/add entry #:       | or...") << Screen();
  }
  // Enter on the name, phone, line-parameter, echo and messages questions.
  void KeepFieldsUpToStrip() { Answers({"", "", "", "", ""}); }
};

TEST_F(EntryEditorTest, TheEditorPromptAndItsChoices) {
  OpenEditor();
  EXPECT_EQ(Row(21), "Revise/add entry #:       | or...     Enter:  M to change modem command");
  EXPECT_EQ(Row(22), std::string(42, ' ') + "+ / - to change long distance #s");
  EXPECT_EQ(Row(23), std::string(46, ' ') + "C to clear directory entries");
  EXPECT_EQ(Row(24), std::string(46, ' ') + "X to exit to dialing prompt");
  EXPECT_EQ(Row(25), "");
  EXPECT_EQ(sim.screen().col(), 20);
  EXPECT_EQ(Row(5).substr(0, 3), " 1-");  // the page stays above
  Answer("X");
  EXPECT_EQ(Row(21).substr(0, 13), "Dial entry #:");
}

TEST_F(EntryEditorTest, AnEntryIsRevisedFieldByFieldAndWrittenWhenConfirmed) {
  OpenEditor();
  Answer("3");
  EXPECT_EQ(Row(22), "Name:");
  Answer("My BBS");
  EXPECT_EQ(RowRaw(7).substr(3, 25), "My BBS" + std::string(19, ' '));
  Answer("555-1234");
  EXPECT_EQ(RowRaw(7).substr(29, 14), "      555-1234");
  EXPECT_EQ(Row(22), "Communications parameters ok (y/n)?");
  Answers({"n", "1200", "e", "7", "2"});
  EXPECT_EQ(RowRaw(7).substr(46, 10), "1200-E-7-2");
  Answers({"y", "x"});  // echo on; any answer but Y is off
  EXPECT_EQ(RowRaw(7).substr(56, 10), "    Y    N");
  Answer("Y");
  EXPECT_EQ(Row(22), "old strip/cnvt string: " + std::string(26, '/'));
  EXPECT_EQ(Row(23), "change this (y/n)?");
  Answer("y");
  EXPECT_EQ(Row(24), "(please refer to instructions in the documentation)");
  Answer("065/000/010/013/");
  EXPECT_EQ(RowRaw(21).substr(39, 20), "new string ok (y/n)?");
  Answer("");
  EXPECT_EQ(RowRaw(7).substr(70, 1), "2");
  Answer("12");
  EXPECT_EQ(RowRaw(7).substr(74, 5), "p=12 ");
  EXPECT_EQ(Row(22), "Is entry #3 ok (y/n)?");
  EXPECT_EQ(FileEntry(3).Encode(), BlankEntry().Encode());  // nothing written before the answer
  Answer("y");

  const DirectoryRecord e = FileEntry(3);
  EXPECT_EQ(e.Name, "My BBS" + std::string(18, ' '));
  EXPECT_EQ(e.PhoneText(), "555-1234");
  EXPECT_EQ(e.Baud, "1200");
  EXPECT_EQ(std::string({e.Parity, e.DataBits, e.StopBits, e.Echo, e.Messages}), "E72YN");
  EXPECT_EQ(e.StripCount, 2);
  EXPECT_EQ(e.StripString, "065/000/010/013/" + std::string(10, '/'));
  EXPECT_EQ(e.PacingText(), "12");
  EXPECT_EQ(Row(21).substr(0, 13), "Dial entry #:");  // the page drawn again from the file
  EXPECT_EQ(RowRaw(7).substr(0, 79), EntryLine(3, e));
}

TEST_F(EntryEditorTest, ARefusedEntryIsNotWrittenAndItsValuesAreOfferedAgain) {
  WriteDirectory({{2, MakeEntry({"OLD", "111"})}});
  const std::string before = ReadDiskFile("qorvid.dir");
  OpenEditor();
  Answers({"2", "NEW", "222", "N", "1200", "", "", "", "Y", "Y", "", "7"});
  EXPECT_EQ(Row(22), "Is entry #2 ok (y/n)?");
  Answer("n");
  EXPECT_EQ(ReadDiskFile("qorvid.dir"), before);
  EXPECT_EQ(Row(22), "Name:");  // asked again from the name
  Answers({"", "", "", "", "", "", ""});
  Answer("");  // Enter confirms
  const DirectoryRecord e = FileEntry(2);
  EXPECT_EQ(e.Name.substr(0, 4), "NEW ");
  EXPECT_EQ(e.PhoneText(), "222");
  EXPECT_EQ(e.Baud, "1200");
  EXPECT_EQ(e.Echo, 'Y');
  EXPECT_EQ(e.Messages, 'Y');
  EXPECT_EQ(e.PacingText(), "7");
}

TEST_F(EntryEditorTest, EnterOnEveryQuestionWritesTheEntryBackUnchanged) {
  DirectoryRecord entry = MakeEntry({"KEEP", "1-555-0101", "2400", 'O', '7', '2', 'Y', 'Y', 1, "007/000/", "3"});
  entry.Spare = std::string(24, 'S');
  WriteDirectory({{1, entry}});
  const std::string before = ReadDiskFile("qorvid.dir");
  OpenEditor();
  Answers({"1", "", "", "", "", "", "", ""});
  EXPECT_EQ(Row(22), "Is entry #1 ok (y/n)?");
  Answer("Y");
  EXPECT_EQ(ReadDiskFile("qorvid.dir"), before);
  // Answering N to the parameters question and Enter to the four keeps them too.
  Press("Enter");  // dial prompt: beeps
  Answer("R");
  Answers({"1", "", "", "N", "", "", "", "", "", "", "", "", "Y"});
  EXPECT_EQ(ReadDiskFile("qorvid.dir"), before);
}

TEST_F(EntryEditorTest, StripStringAnswers) {
  struct Case {
    std::vector<const char*> answers;
    int count;
    std::string strip;
    int beeps;
  };
  const std::string kept = "065/000/" + std::string(18, '/');
  const Case cases[] = {
      {{"Y", "Y", "013/010/", ""}, 1, "013/010/" + std::string(18, '/'), 0},
      {{"Y", "Y", "013/10/", "", "N"}, 1, kept, 1},  // refused, the old string shown again
      {{"Y", "Y", "", ""}, 0, std::string(26, '/'), 0},
      {{"N"}, 0, std::string(26, '/'), 0},
      {{"0"}, 0, std::string(26, '/'), 0},
      {{""}, 1, kept, 0},
      {{"Q", "", }, 1, kept, 1},
      {{"Y", "N"}, 1, kept, 0},
      {{"Y", "Y", "013/000/", "N", "020/000/127/000/", ""}, 2, "020/000/127/000/" + std::string(10, '/'), 0},
  };
  for (const Case& c : cases) {
    WriteDirectory({{1, MakeEntry({"S", "1", "300", 'N', '8', '1', 'N', 'N', 1, "065/000/"})}});
    OpenEditor();
    Answer("1");
    KeepFieldsUpToStrip();
    const int beeps = sim.beeps();
    for (const char* a : c.answers) Answer(a);
    EXPECT_EQ(sim.beeps() - beeps, c.beeps) << c.answers[0] << c.answers.size();
    EXPECT_EQ(Row(22), "Pacing? p=") << Screen();
    if (c.count > 0 && c.answers.size() > 2) {
      EXPECT_EQ(RowRaw(5).substr(70, 1), std::to_string(c.count));
    }
    Answers({"", "Y"});
    EXPECT_EQ(FileEntry(1).StripCount, c.count) << c.answers[0] << c.answers.size();
    EXPECT_EQ(FileEntry(1).StripString, c.strip) << c.answers[0] << c.answers.size();
    Answer("X");
  }
}

TEST_F(EntryEditorTest, PacingAnswers) {
  struct Case {
    const char* answer;
    std::string shown;  // columns 75-79 of the line before the final question
    int length;
    std::string pace;  // the Pace column after the page is drawn again
  };
  for (const Case& c : {Case{"0", "  N  ", 0, "  N"}, Case{"N", "  N  ", 0, "  N"}, Case{"n", "  N  ", 0, "  N"},
                        Case{"5", "p=5  ", 1, "p=5"}, Case{"", "p=9  ", 1, "p=9"}}) {
    WriteDirectory({{1, MakeEntry({"P", "1", "300", 'N', '8', '1', 'N', 'N', 0, "", "9"})}});
    OpenEditor();
    Answer("1");
    Answers({"", "", "", "", "", ""});
    Answer(c.answer);
    EXPECT_EQ(RowRaw(5).substr(74, 5), c.shown) << c.answer;
    Answer("Y");
    EXPECT_EQ(FileEntry(1).PacingLength, c.length) << c.answer;
    EXPECT_EQ(Row(5).substr(74), c.pace) << c.answer;
    Answer("X");
  }
}

TEST_F(EntryEditorTest, OnlyEntriesOfThePageShownCanBeEdited) {
  OpenDirectoryScreen();
  Answer("F");
  Answer("R");
  for (const char* answer : {"5", "31", "0", "AB"}) {
    const int beeps = sim.beeps();
    Answer(answer);
    EXPECT_EQ(sim.beeps(), beeps + 1) << answer;
    EXPECT_EQ(RowRaw(21).substr(19, 2), "  ") << answer;
  }
  Answer("16");
  Answer("FIRST ON PAGE TWO");
  EXPECT_EQ(RowRaw(5).substr(0, 20), "16-FIRST ON PAGE TWO");
}

TEST_F(EntryEditorTest, ClearingARangeOfEntries) {
  std::map<int, DirectoryRecord> entries;
  for (int n = 1; n <= 60; ++n) entries[n] = MakeEntry({"E" + std::to_string(n), std::to_string(n)});
  WriteDirectory(entries);
  OpenEditor();
  Answer("C");
  EXPECT_EQ(Row(21), "Clear directory from entry #:");
  Answer("10");
  EXPECT_EQ(Row(21), "Clear directory from entry #:10 ... through entry #:");
  Answer("99");
  EXPECT_EQ(Row(22), "-- Are you sure (y/n)?");
  Answer("y");
  EXPECT_EQ(FileEntry(9).Name.substr(0, 3), "E9 ");
  for (int n = 10; n <= 60; ++n) EXPECT_EQ(FileEntry(n).Encode(), BlankEntry().Encode()) << n;
  EXPECT_EQ(Row(14), EntryLine(10, BlankEntry()));  // the page drawn again
}

TEST_F(EntryEditorTest, ClearingNothingStillWritesTheFirstFourRecords) {
  WriteDirectory({{1, MakeEntry({"ONE", "1"})}});
  std::string file = ReadDiskFile("qorvid.dir");
  file.replace(10, 5, "extra");  // after the marker
  WriteDiskFile("qorvid.dir", file);
  struct Case {
    const char* from;
    const char* through;
    const char* sure;
    bool written;
  };
  for (const Case& c : {Case{"1", "60", "N", false}, Case{"0", "60", "Y", true}, Case{"5", "3", "Y", true}}) {
    WriteDiskFile("qorvid.dir", file);
    OpenEditor();
    Answers({"C", c.from, c.through, c.sure});
    const std::string now = ReadDiskFile("qorvid.dir");
    EXPECT_EQ(now.substr(10, 5), c.written ? "     " : "extra") << c.from << "-" << c.through;
    EXPECT_EQ(now.substr(128 * 4), file.substr(128 * 4)) << c.from << "-" << c.through;  // the entries kept
    Answer("X");
  }
}

TEST_F(EntryEditorTest, TheDialingStringsAreChangedAsTyped) {
  WriteDirectory({{15, MakeEntry({"LAST ON PAGE", "15"})}});
  OpenEditor();
  Answer("M");
  EXPECT_EQ(Row(21), "Modem dialing command:");
  EXPECT_EQ(sim.screen().col(), 24);
  Answer("ATDT");
  EXPECT_EQ(DirectoryRecord::Decode(FileRecord(2)).PhoneText(), "ATDT");
  // The record's other fields hold what the last entry read left in the record buffer.
  EXPECT_EQ(DirectoryRecord::Decode(FileRecord(2)).Name.substr(0, 12), "LAST ON PAGE");
  EXPECT_EQ(Row(1), "===DIALING DIRECTORY  1 ===   Modem dialing command = ATDT");
  Answers({"R", "+"});
  EXPECT_EQ(Row(21), "Long distance +#:");
  Answer("10288");
  Answers({"R", "-"});
  EXPECT_EQ(Row(21), "Long distance -#:");
  Answer("9,");
  EXPECT_EQ(Row(2), std::string(27, ' ') + "Long distance service +# = 10288");
  EXPECT_EQ(Row(3), std::string(49, ' ') + "-# = 9,");
  // An empty command is stored empty; the next clear puts Ctrl-N "D " back.
  Answers({"R", "M", ""});
  EXPECT_EQ(DirectoryRecord::Decode(FileRecord(2)).PhoneLength, 0);
  EXPECT_EQ(st().ModemDialCommand, "");
  Answers({"R", "C", "", "", "Y"});
  EXPECT_EQ(DirectoryRecord::Decode(FileRecord(2)).PhoneText(), "\x0E" "D ");
  EXPECT_EQ(DirectoryRecord::Decode(FileRecord(3)).PhoneText(), "10288");
}

}  // namespace
}  // namespace zarnok::testing
