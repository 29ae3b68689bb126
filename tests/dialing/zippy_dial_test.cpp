// Alt-Z: one answer dials a directory entry or a telephone number.
#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

class ZippyDialTest : public DialingTest {
 protected:
  void Zippy(const std::string& typed) {
    Press("Alt-Z");
    EXPECT_EQ(Row(1), "Zippy Dial (entry or phone #)");
    sim.com1().clearWritten();
    Type(typed + "\r");
  }
};

TEST_F(ZippyDialTest, AnEntryNumberDialsTheEntryWithItsOwnSettings) {
  WriteDirectory({{7, MakeEntry({"SEVEN", "555-7777", "1200", 'E', '7', '1', 'Y'})}}, "ATDT", "PLUS");
  Zippy("7");
  EXPECT_EQ(Written(), "ATDT555-7777\r");
  EXPECT_EQ(st().ComOpenString, "COM1:1200,E,7,1,CS,DS");
  EXPECT_TRUE(st().EchoOn);
  EXPECT_EQ(Row(1), "===DIALING SEVEN");
  EXPECT_EQ(st().LastDialedName, "SEVEN" + std::string(19, ' '));
  EXPECT_EQ(st().LongDistancePlus, "");  // only the modem command is read from the file
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_EQ(RowRaw(25).substr(1, 4), "Fn-E");
}

// A damaged directory met by zippy dial is kept aside as at the directory screen, and the
// terminal says so before the (now blank) entry is dialed.
TEST_F(ZippyDialTest, ADamagedDirectoryIsKeptAndSaidSo) {
  WriteDirectory({{7, MakeEntry({"SEVEN", "555-7777"})}}, "ATDT");
  std::string damaged = ReadDiskFile("qorvid.dir");
  damaged[9] = '?';
  WriteDiskFile("qorvid.dir", damaged);
  Zippy("7");
  EXPECT_EQ(Row(2), "*** qorvid.dir was damaged; it is kept as qorvid.dir.damaged") << Screen();
  EXPECT_EQ(ReadDiskFile("qorvid.dir.damaged"), damaged);
}

TEST_F(ZippyDialTest, AnswersThatAreNoEntryAreCancelled) {
  for (const char* typed : {"", "0", "61", "AB", "-3"}) {
    Zippy(typed);
    EXPECT_EQ(Row(2), "== Cancelled ==") << typed;
    EXPECT_EQ(sim.screen().row(), 3);
    EXPECT_EQ(Written(), "") << typed;
  }
  EXPECT_FALSE(DiskFileExists("qorvid.dir"));
}

TEST_F(ZippyDialTest, APlusSignInFrontOfAnEntryNumberIsNoLongDistanceChoice) {
  WriteDirectory({{5, MakeEntry({"FIVE", "5550005"})}}, "ATDT", "PLUS");
  Zippy("+5");
  EXPECT_EQ(Writes().back(), "ATDT5550005\r");
}

TEST_F(ZippyDialTest, LongerAnswersAreDialedAsNumbersWithTheDefaultSettings) {
  WriteDirectory({{1, MakeEntry({"ONE", "1", "1200", 'N', '8', '1', 'Y'})}}, "ATDT", "PLUS", "MINUS");
  OpenDirectoryScreen();  // the directory's strings are read, and an entry's settings taken
  Answer("1");
  struct Case {
    const char* typed;
    std::string number;
  };
  for (const Case& c : {Case{"911", "911"}, Case{"-5551234", "MINUS5551234"}, Case{"+5551234", "PLUS5551234"}}) {
    Zippy(c.typed);
    EXPECT_EQ(Written(), "ATDT" + c.number + "\r") << c.typed;
    EXPECT_EQ(st().LastNumber, c.number);
    EXPECT_EQ(st().LastDialedName, "");
    EXPECT_EQ(st().ComOpenString, "COM1:300,N,8,1,CS,DS");
    EXPECT_FALSE(st().EchoOn);
  }
}

TEST_F(ZippyDialTest, AnEntryWithoutADirectoryFileDialsTheBlankEntry) {
  Zippy("12");
  EXPECT_EQ(ReadDiskFile("qorvid.dir").size(), 64u * 128);
  EXPECT_EQ(Written(), "\x0E" "F 4\r" "\x0E" "D - --- --- ----\r");
}

TEST_F(ZippyDialTest, TheAnswerIsEditedAsItIsTyped) {
  WriteDirectory({{7, MakeEntry({"SEVEN", "7"})}});
  Press("Alt-Z");
  Type("5559");
  EXPECT_EQ(Row(1), "Zippy Dial (entry or phone #) 5559");
  Press("Esc");
  Type("17");
  Press("Backspace");
  Press("Backspace");
  Press("Alt-A");  // extended keys are not taken
  Type("7\r");
  EXPECT_EQ(st().LastNumber, "7");
  EXPECT_EQ(Row(1), "===DIALING SEVEN");
}

}  // namespace
}  // namespace zarnok::testing
