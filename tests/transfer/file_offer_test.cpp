// The file information of ZFILE and YMODEM block 0, what received names become, and what
// happens to a file that is there already.
#include "transfer/file_offer.h"

#include <gtest/gtest.h>

#include <set>

#include "transfer/received_names.h"

namespace zarnok {
namespace {

using namespace std::string_literals;

// Checks how a sender's file information is read and written, how offered names are cleaned, how a
// free name is found, and what is decided about a file already on disk. The functions get literal
// values and their results are compared directly, so neither a disk nor a line takes part. Reading
// and writing are tied together by a round trip: ParseFileInfo must give back what FileInfo wrote.
// The later tests follow a received name from the raw offer to a usable name, and then to
// creating, resuming or renaming.
TEST(FileOfferTest, TheFieldsAreReadAsSendersWriteThem) {
  struct Case {
    // A std::string, because the data holds NUL bytes in its middle and a const char* would end at
    // the first one.
    std::string data;
    ParsedOffer::Kind kind;
    const char* name;
    std::optional<std::uint64_t> length;
    std::optional<std::int64_t> modified;
  };
  // The literals are split after \0 because digits right behind it would join the escape: "x\012x"
  // would hold a line feed instead of a NUL and "12x".
  for (const Case& c : {
           // sb's block 0 for a 6347-byte file of 1984 (the YMODEM reference's example)
           Case{"bbcsched.txt\0" "6347 3314742513 100644\0\0\0"s, ParsedOffer::Kind::File, "bbcsched.txt", 6347, 0'3314742513},
           Case{"a b.c\0" "5 0 0 0 1 5\0"s, ParsedOffer::Kind::File, "a b.c", 5, std::nullopt},  // time 0: unknown
           Case{"only\0\0"s, ParsedOffer::Kind::File, "only", std::nullopt, std::nullopt},
           Case{"x\0" "12x 77\0"s, ParsedOffer::Kind::File, "x", std::nullopt, 077},
           Case{"x\0" "99999999999999999999 1\0"s, ParsedOffer::Kind::File, "x", std::nullopt, 1},  // too long a length
           Case{"x\0" "1 9999999999999999\0"s, ParsedOffer::Kind::File, "x", 1, std::nullopt},      // too late a time
           Case{"x\0" "1 8\0"s, ParsedOffer::Kind::File, "x", 1, std::nullopt},                      // not octal
           Case{"x\0" "7"s, ParsedOffer::Kind::File, "x", 7, std::nullopt},  // no closing NUL: the rest counts
           Case{std::string(128, '\0'), ParsedOffer::Kind::EndOfBatch, "", std::nullopt, std::nullopt},
           Case{std::string(128, 'n'), ParsedOffer::Kind::Invalid, "", std::nullopt, std::nullopt},
           Case{"", ParsedOffer::Kind::Invalid, "", std::nullopt, std::nullopt},
       }) {
    SCOPED_TRACE(c.data);
    const ParsedOffer p = ParseFileInfo(c.data);
    EXPECT_EQ(p.kind, c.kind);
    EXPECT_EQ(p.offer.name, c.name);
    // A bad field costs only itself: "12x 77" loses its length but keeps the time, octal 77 or 63
    // seconds.
    EXPECT_EQ(p.offer.length, c.length);
    EXPECT_EQ(p.offer.modified, c.modified);
  }
}

TEST(FileOfferTest, WhatThisProgramSendsReadsBack) {
  const std::string info = FileInfo("my file.txt", 102400, 1700000000, 3, 500000);
  // The length is decimal and the time octal: 1700000000 is written as 14524770400.
  EXPECT_EQ(info, "my file.txt\0" "102400 14524770400 0 0 3 500000\0"s);
  const ParsedOffer p = ParseFileInfo(info);
  EXPECT_EQ(p.offer.name, "my file.txt");
  EXPECT_EQ(p.offer.length, 102400u);
  EXPECT_EQ(p.offer.modified, 1700000000);
  // A missing time goes out as 0, which the reader takes for unknown, so nothing is lost on the
  // way back.
  EXPECT_EQ(FileInfo("e", 0, std::nullopt, 1, 0), "e\0" "0 0 0 0 1 0\0"s);
}

TEST(ReceivedNamesTest, OfferedNamesAreMadeSafe) {
  struct Case {
    std::string offered;
    std::string safe;
  };
  for (const Case& c : {
           Case{"report.txt", "report.txt"},
           Case{"My File.Tar.Gz", "My File.Tar.Gz"},  // the case and the spaces as sent
           Case{"/etc/passwd", "passwd"},
           Case{"../../.ssh/authorized_keys", "authorized_keys"},
           Case{"C:\\DOS\\COMMAND.COM", "COMMAND.COM"},
           Case{"..", "UNNAMED"},
           Case{"dir/..", "UNNAMED"},
           Case{"dir/", "UNNAMED"},
           Case{".", "UNNAMED"},
           Case{"...", "..."},
           Case{"a\x1b[2Jb\x7f\tc", "a_[2Jb__c"},
           Case{"c:what?*<>|\".x", "c_what______.x"},
           Case{std::string(300, 'a'), std::string(255, 'a')},
           Case{std::string(254, 'a') + "\xc3\xa9", std::string(254, 'a')},  // not cut inside a character
           Case{"caf\xc3\xa9", "caf\xc3\xa9"},
       }) {
    // What follows the last slash or backslash counts; if that is empty, "." or "..", the name
    // becomes UNNAMED. The limit is 255 bytes: 254 letters and a two-byte character make 256, and
    // cutting at 255 would leave half a character, so 254 remain.
    EXPECT_EQ(SafeReceivedName(c.offered), c.safe) << c.offered;
  }
}

TEST(ReceivedNamesTest, AFreeNameCountsUpAndStaysWithinTheLimit) {
  std::set<std::string> taken = {"a.txt", "a.txt.1", "a.txt.2"};
  // Captures by reference, so the new contents given to taken further down are seen here too.
  const auto is_taken = [&](const std::string& n) { return taken.count(n) != 0; };
  EXPECT_EQ(FreeName("b.txt", is_taken), "b.txt");
  EXPECT_EQ(FreeName("a.txt", is_taken), "a.txt.3");
  const std::string longest(255, 'z');
  taken = {longest};
  // The suffix has to fit into the 255 bytes as well: ".1" takes two, so the name is cut to 253.
  EXPECT_EQ(FreeName(longest, is_taken), std::string(253, 'z') + ".1");
  // With no name ever free the search must give up and return nothing instead of counting forever.
  EXPECT_EQ(FreeName("x", [](const std::string&) { return true; }), std::nullopt);
}

TEST(ReceivedNamesTest, AnExistingFileIsResumedOnlyWhenItCanBeAPrefixOfTheOffer) {
  using Kind = ExistingFilePlan::Kind;
  struct Case {
    std::optional<std::uint64_t> local;
    std::optional<std::uint64_t> offered;
    bool can_check;
    Kind kind;
    std::uint64_t offset;
  };
  for (const Case& c : {
           Case{std::nullopt, 100, true, Kind::Create, 0},
           Case{0, 100, false, Kind::Resume, 0},
           Case{50, 100, true, Kind::CheckPrefix, 50},
           Case{50, 100, false, Kind::FreeName, 0},   // YMODEM cannot ask
           Case{100, 100, true, Kind::FreeName, 0},   // as long: never overwritten
           Case{150, 100, true, Kind::FreeName, 0},
           Case{50, std::nullopt, true, Kind::FreeName, 0},
       }) {
    // Only a shorter, non-empty local file can be a prefix worth checking, so 50 of 100 bytes
    // gives offset 50. An empty one resumes at 0 even without a check, as there is nothing to
    // compare.
    const ExistingFilePlan plan = PlanForExisting(c.local, c.offered, c.can_check);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.offset, c.offset);
  }
}

}  // namespace
}  // namespace zarnok
