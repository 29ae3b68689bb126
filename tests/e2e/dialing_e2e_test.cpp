// The real program dials a directory entry and redials it, against a peer on a
// pseudo-terminal that plays the modem.
#include <gtest/gtest.h>

#include "config/defaults.h"
#include "dialing/directory_record.h"
#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

// The built-in defaults but for one value.
std::string DefaultsFileWith(int item, const std::string& value) {
  std::string file = "\"INITIALIII\"\r\n";
  for (int i = 1; i <= kDefaultItemCount; ++i) {
    file += "\"" + std::string(kBuiltInDefaults[i].label) + "\",\"" +
            (i == item ? value : std::string(kBuiltInDefaults[i].value)) + "\"\r\n";
  }
  return file + "\"INITIALIII\"\r\n\x1A";
}

// A directory whose entry 1 is a board at 1200,N,8,1 (the redial reads the modem at the speed of
// the line, four times as often as at 300).
std::string DirectoryWithOneEntry() {
  DirectoryRecord marker;
  marker.SetName("INITIALIII");
  std::string file = marker.Encode();
  DirectoryRecord modem;
  modem.SetPhone("\x0E" "D ");
  file += modem.Encode() + DirectoryRecord().Encode() + DirectoryRecord().Encode();
  DirectoryRecord board = BlankEntry();
  board.SetName("TEST BBS");
  board.SetPhone("555-0123");
  board.SetBaud("1200");
  file += board.Encode();
  for (int n = 2; n <= 60; ++n) file += BlankEntry().Encode();
  return file;
}

TEST(DialingE2ETest, DialsAnEntryAndRedialsItThroughABusySignalUntilItConnects) {
  TempFolder dir;
  dir.write("qorvid.def", DefaultsFileWith(17, "2"));  // Redial delay: one pause between attempts
  dir.write("qorvid.dir", DirectoryWithOneEntry());
  const std::string link = dir.file("line");
  Tmux tmux(ZarnokCommand("--com1 pty:" + link), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  PtyPeer modem;
  ASSERT_TRUE(modem.open(link));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  ASSERT_NE(modem.readUntil("\x0E" "F 4\r").find("\x0E" "F 4\r"), std::string::npos);
  modem.clear();

  // Alt-D and entry 1: the port reopened at 1200 (a four-digit speed sends no format command),
  // then the dial string.
  tmux.keys("M-d");
  ASSERT_TRUE(tmux.waitFor("===DIALING DIRECTORY  1 ===")) << tmux.screenText();
  EXPECT_TRUE(tmux.shows(" 1-TEST BBS"));
  tmux.type("1");
  tmux.keys("Enter");
  const std::string dial = "\x0E" "D 555-0123\r";
  EXPECT_EQ(modem.readUntil(dial), dial);
  ASSERT_TRUE(tmux.waitFor("===DIALING TEST BBS")) << tmux.screenText();
  modem.clear();
  modem.send("\r\nBUSY\r\n");
  ASSERT_TRUE(tmux.waitFor("BUSY")) << tmux.screenText();

  // Alt-Q: busy once more, then the remote answers.
  tmux.keys("M-q");
  EXPECT_EQ(modem.readUntil(dial), dial);
  ASSERT_TRUE(tmux.waitFor("===REDIALING TEST BBS")) << tmux.screenText();
  EXPECT_TRUE(tmux.shows("HIT ANY KEY TO TERMINATE"));
  modem.clear();
  modem.send("\r\nBUSY\r\n");
  EXPECT_EQ(modem.readUntil(dial), dial);  // dialed again after the wait
  modem.clear();
  modem.send("\r\nCONNECT 300\r\n");
  ASSERT_TRUE(tmux.waitFor("REMOTE COMPUTER ON LINE")) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===CONNECTED WITH TEST BBS")) << tmux.screenText();

  // The call timer, and the terminal carrying on.
  tmux.keys("M-u");
  EXPECT_TRUE(tmux.waitFor("Elapsed time this call =  0  min")) << tmux.screenText();
  tmux.type("hello");
  EXPECT_EQ(modem.readUntil("hello"), "hello");
}

}  // namespace
}  // namespace zarnok::e2e
