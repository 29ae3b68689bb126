// The function-key file "qorvid.key" at start-up.
#include "config/key_file.h"

#include "support/program_test.h"

namespace zarnok::testing {
namespace {

std::string Record(const std::string& text, int length) {
  std::string r = text;
  r.resize(126, ' ');
  r.push_back(static_cast<char>(length & 0xFF));
  r.push_back(static_cast<char>((length >> 8) & 0xFF));
  return r;
}

std::string Header() {
  std::string h = "INITIALIII";
  h.resize(128, ' ');
  return h;
}

class KeyFileTest : public ProgramTest {};

TEST_F(KeyFileTest, AMissingFileIsCreatedWithItsHeaderAnd40EmptyRecords) {
  Boot();
  const std::string file = ReadDiskFile("qorvid.key");
  ASSERT_EQ(file.size(), 41u * 128u);
  EXPECT_EQ(file.substr(0, 128), Header());
  for (int n = 2; n <= 41; ++n) EXPECT_EQ(file.substr((n - 1) * 128, 128), Record("", 0)) << "record " << n;
}

TEST_F(KeyFileTest, AFileWithoutTheMarkerIsInitialised) {
  WriteDiskFile("qorvid.key", std::string(300, 'x'));
  Boot();
  EXPECT_EQ(ReadDiskFile("qorvid.key").substr(0, 128), Header());
  EXPECT_EQ(st().FnKeyTexts[1], "");
}

TEST_F(KeyFileTest, StoredTextsAreLoadedByTheirLength) {
  std::string file = Header();
  for (int slot = 1; slot <= 40; ++slot) {
    if (slot == 1) file += Record("ATDT555\r", 8);
    else if (slot == 2) file += Record(std::string(126, 'w'), 300);  // longer than the field
    else if (slot == 3) file += Record("damaged", -5);
    else if (slot == 40) file += Record("last one", 4);
    else file += Record("", 0);
  }
  WriteDiskFile("qorvid.key", file);
  Boot();
  EXPECT_EQ(st().FnKeyTexts[1], "ATDT555\r");
  EXPECT_EQ(st().FnKeyTexts[2], std::string(126, 'w'));
  EXPECT_EQ(st().FnKeyTexts[3], "");
  EXPECT_EQ(st().FnKeyTexts[40], "last");
  EXPECT_EQ(ReadDiskFile("qorvid.key"), file);  // loading changes nothing
}

TEST(KeyRecordTest, EncodesAndDecodes) {
  const std::string bytes = KeyRecord::ForText("hi").Encode();
  EXPECT_EQ(bytes, Record("hi", 2));
  const KeyRecord r = KeyRecord::Decode(bytes);
  EXPECT_EQ(r.KeyLength, 2);
  EXPECT_EQ(r.KeyText.substr(0, 2), "hi");
}

}  // namespace
}  // namespace zarnok::testing
