// The directory file: its records byte for byte, reading back any bytes, creation and the marker.
#include "dialing/directory_file.h"

#include <filesystem>

#include "dialing_fixture.h"

namespace zarnok::testing {
namespace {

std::string Int16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)}; }
std::string Spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }
const std::string kSpare(24, '\0');

// A record written by the initialisation: blank but for the name or the phone.
std::string BlankFieldsRecord(const std::string& name, const std::string& phone) {
  return name + Spaces(24 - static_cast<int>(name.size())) + Spaces(36 - static_cast<int>(phone.size())) + phone +
         Int16(static_cast<int>(phone.size())) + Spaces(4) + Spaces(5) + Int16(0) + Spaces(26) + Spaces(3) + Int16(0) +
         kSpare;
}

const std::string kBlankEntryRecord = std::string(24, '-') + Spaces(22) + "- --- --- ----" + Int16(14) + " 300" +
                                      "N81NN" + Int16(0) + std::string(26, '/') + Spaces(3) + Int16(0) + kSpare;

TEST_F(DialingTest, OpeningWithoutAFileCreatesItByteForByte) {
  ASSERT_FALSE(DiskFileExists("qorvid.dir"));
  OpenDirectoryScreen();
  const std::string file = ReadDiskFile("qorvid.dir");
  ASSERT_EQ(file.size(), 64u * 128);
  ASSERT_EQ(kBlankEntryRecord.size(), 128u);
  EXPECT_EQ(file.substr(0, 128), BlankFieldsRecord("INITIALIII", ""));
  EXPECT_EQ(file.substr(128, 128), BlankFieldsRecord("", "\x0E" "D "));
  EXPECT_EQ(file.substr(256, 128), BlankFieldsRecord("", ""));
  EXPECT_EQ(file.substr(384, 128), BlankFieldsRecord("", ""));
  for (int n = 1; n <= 60; ++n) EXPECT_EQ(FileRecord(n + 4), kBlankEntryRecord) << "entry " << n;
  EXPECT_EQ(st().ModemDialCommand, "\x0E" "D ");
  EXPECT_TRUE(DirectoryFileOpen());
}

TEST_F(DialingTest, FilesWithoutTheMarkerAreInitialised) {
  const std::string unmarked_full = [] {
    DirectoryRecord r = MakeEntry({"OLD BOARD", "555-0000"});
    std::string f = std::string("NOTMARKED").append(119, ' ');
    for (int i = 2; i <= 64; ++i) f += r.Encode();
    return f;
  }();
  for (const std::string& content : {std::string(), std::string("INITIAL"), std::string(50, '\xFF'), unmarked_full}) {
    WriteDiskFile("qorvid.dir", content);
    OpenDirectoryScreen();
    EXPECT_EQ(ReadDiskFile("qorvid.dir").size(), 64u * 128) << content.size();
    EXPECT_EQ(FileRecord(5), kBlankEntryRecord);
    EXPECT_EQ(FileRecord(64), kBlankEntryRecord);
    Answer("X");
  }
}

// One damaged byte in the marker still blanks the directory, but the file that held the 60
// entries is kept beside the new one, and the directory says so on its message row. A second
// damaged file never takes the place of the first one kept.
TEST_F(DialingTest, ADamagedFileIsKeptBesideTheNewOne) {
  WriteDirectory({{1, MakeEntry({"FIRST BOARD", "555-1111"})}, {60, MakeEntry({"LAST BOARD", "555-6060"})}});
  std::string damaged = ReadDiskFile("qorvid.dir");
  damaged[3] ^= 0x20;  // "INiTIALIII"
  WriteDiskFile("qorvid.dir", damaged);
  OpenDirectoryScreen();
  EXPECT_EQ(Row(20), "*** qorvid.dir was damaged; it is kept as qorvid.dir.damaged") << Screen();
  EXPECT_EQ(Row(5).substr(0, 10), " 1--------") << Screen();
  EXPECT_EQ(FileRecord(5), kBlankEntryRecord);
  EXPECT_EQ(ReadDiskFile("qorvid.dir.damaged"), damaged);
  Answer("F");  // the note is said once
  EXPECT_EQ(Row(20), "") << Screen();
  Answer("X");

  std::string damaged_again = damaged;
  damaged_again[0] = 'X';
  WriteDiskFile("qorvid.dir", damaged_again);
  OpenDirectoryScreen();
  EXPECT_EQ(Row(20), "*** qorvid.dir was damaged; it is kept as qorvid.dir.damaged.1") << Screen();
  EXPECT_EQ(ReadDiskFile("qorvid.dir.damaged"), damaged);
  EXPECT_EQ(ReadDiskFile("qorvid.dir.damaged.1"), damaged_again);
  Answer("X");

  // A new directory (no file, or an empty one) loses nothing and says nothing.
  for (bool empty_file : {false, true}) {
    std::filesystem::remove(DiskPath("qorvid.dir"));
    if (empty_file) WriteDiskFile("qorvid.dir", "");
    OpenDirectoryScreen();
    EXPECT_EQ(Row(20), "") << Screen();
    Answer("X");
  }
  EXPECT_FALSE(DiskFileExists("qorvid.dir.damaged.2"));
}

TEST_F(DialingTest, AMarkedFileIsLeftAsItIs) {
  WriteDirectory({{4, MakeEntry({"FOURTH", "555-4444"})}});
  const std::string before = ReadDiskFile("qorvid.dir");
  OpenDirectoryScreen();
  Answer("X");
  EXPECT_EQ(ReadDiskFile("qorvid.dir"), before);
}

TEST(DirectoryRecordTest, TextsAreJustifiedInTheirFields) {
  DirectoryRecord r = BlankEntry();
  r.SetPhone("555-1234");
  r.SetStripString("065/000/" + std::string(18, '/'));
  r.StripCount = 1;
  r.SetPacing("5");
  const std::string bytes = r.Encode();
  EXPECT_EQ(bytes.substr(24, 36), Spaces(28) + "555-1234");
  EXPECT_EQ(bytes.substr(60, 2), Int16(8));
  EXPECT_EQ(bytes.substr(71, 2), Int16(1));
  EXPECT_EQ(bytes.substr(73, 26), "065/000/" + std::string(18, '/'));
  EXPECT_EQ(bytes.substr(99, 3), "5  ");
  EXPECT_EQ(bytes.substr(102, 2), Int16(1));
  const DirectoryRecord back = DirectoryRecord::Decode(bytes);
  EXPECT_EQ(back.PhoneText(), "555-1234");
  EXPECT_EQ(back.PacingText(), "5");
  EXPECT_EQ(back.StripCodeText(1, false), "065");
  EXPECT_EQ(back.StripCodeText(1, true), "000");
  EXPECT_FALSE(back.LengthsClamped);
  EXPECT_EQ(back.Encode(), bytes);
}

TEST(DirectoryRecordTest, LengthsOutsideTheirFieldsAreClampedAndNoted) {
  struct Case {
    int offset;
    int stored;
    int phone, strip, pacing;  // what is read back
  };
  const Case cases[] = {
      {60, -1, 0, 0, 0},   {60, 37, 36, 0, 0},    {60, 32767, 36, 0, 0}, {60, -32768, 0, 0, 0},
      {71, -12, 0, 0, 0},  {71, 4, 0, 3, 0},      {102, 4, 0, 0, 3},     {102, -3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    std::string bytes = BlankEntry().Encode();
    bytes.replace(60, 2, Int16(0));
    bytes.replace(static_cast<size_t>(c.offset), 2, Int16(c.stored));
    const DirectoryRecord r = DirectoryRecord::Decode(bytes);
    EXPECT_TRUE(r.LengthsClamped) << c.offset << ": " << c.stored;
    EXPECT_EQ(r.PhoneLength, c.phone) << c.offset << ": " << c.stored;
    EXPECT_EQ(r.StripCount, c.strip) << c.offset << ": " << c.stored;
    EXPECT_EQ(r.PacingLength, c.pacing) << c.offset << ": " << c.stored;
    EXPECT_LE(r.PhoneText().size(), 36u);
    EXPECT_LE(r.PacingText().size(), 3u);
  }
}

TEST(DirectoryRecordTest, ShortInputReadsAsZeroBytes) {
  const DirectoryRecord r = DirectoryRecord::Decode("Short");
  EXPECT_EQ(r.Name, std::string("Short") + std::string(19, '\0'));
  EXPECT_EQ(r.PhoneText(), "");
  EXPECT_EQ(r.Encode().size(), 128u);
  EXPECT_FALSE(r.LengthsClamped);
}

}  // namespace
}  // namespace zarnok::testing
