// The screen dump (Alt-S): rows 1-24, columns 1-79 appended to the screen-dump file.
#include "transfer/screen_dump.h"

#include <algorithm>

#include "core/base/capture_channel.h"
#include "support/program_test.h"
#include "support/running_capture.h"

namespace zarnok::testing {
namespace {

constexpr const char* kDumpFile = "SCRNDUMP.QXD";  // the default "A:SCRNDUMP.QXD"

// What one dump adds: 24 rows of 79 characters, then the trailer, each line ended by CR LF.
std::string Dump(const std::vector<std::string>& rows, const std::string& date, const std::string& time) {
  std::string out;
  for (int r = 0; r < 24; ++r) {
    std::string row = r < static_cast<int>(rows.size()) ? rows[static_cast<size_t>(r)] : "";
    row.resize(79, ' ');
    out += row + "\r\n";
  }
  out += std::string(79, '-') + "\r\n";
  out += "===PELLUX SCREENDUMP - " + date + " at " + time + "===\r\n";
  out += std::string(79, '=') + "\r\n";
  return out;
}

class ScreenDumpTest : public ProgramTest {
 protected:
  void SetUp() override {
    sim.setClockStart(9, 5, 7, 3, 4, 2027);
    BootToCleanScreen();
  }
  // The tones sounded, a beep as 0.
  std::vector<double> Tones() {
    std::vector<double> hz;
    for (const SimSound& s : sim.sounds()) hz.push_back(s.beep ? 0 : s.hz);
    return hz;
  }
};

TEST_F(ScreenDumpTest, TwoDumpsAreAppendedByteExact) {
  Receive(std::string(79, 'a') + "Z");  // column 80 is not saved
  Receive("second row\r\nthird");
  Press("Alt-S");
  const std::vector<std::string> first = {"", std::string(79, 'a'), "second row", "third"};
  EXPECT_EQ(ReadDiskFile(kDumpFile), Dump(first, "03-04-2027", "09:05:07") + "\x1A");
  Receive(" more");
  Press("Alt-S");
  const std::vector<std::string> second = {"", std::string(79, 'a'), "second row", "third more"};
  EXPECT_EQ(ReadDiskFile(kDumpFile),
            Dump(first, "03-04-2027", "09:05:07") + Dump(second, "03-04-2027", "09:05:08") + "\x1A");
  // Row 25 shows the key summary again; the cursor is where it was; the terminal goes on.
  EXPECT_EQ(Row(25).substr(1, 16), "Fn-E=Cont. Print");
  EXPECT_EQ(sim.screen().row(), 4);
  EXPECT_EQ(sim.screen().col(), 11);
  // Each dump held the remote while the capture channel changed hands.
  EXPECT_EQ(Written(), "\x13\x11\x13\x11");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
}

TEST_F(ScreenDumpTest, ShowsWhatItAppendsToAndSoundsItsTones) {
  sim.press("Alt-S");
  sim.runFor(Ticks(7.5));  // after the line was found quiet, before the end tone
  EXPECT_EQ(Row(25), "\x10 Appending to A:SCRNDUMP.QXD at 09:05:07");
  Run();
  std::vector<double> expected = {440, 660, 0};
  EXPECT_EQ(Tones(), expected);
}

TEST_F(ScreenDumpTest, ADumpDuringACaptureLeavesTheCaptureRunningInItsFile) {
  StartRunningCapture(program(), "CAP.TXT");
  Receive("before\r\n");
  Press("Alt-S");
  EXPECT_EQ(st().CaptureChannelFile, "CAP.TXT");
  Receive("after");
  CloseCaptureFile(program());
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "before\r\nafter\x1A");
  EXPECT_EQ(ReadDiskFile(kDumpFile).substr(81, 6), "before");
}

// The dump file cannot be opened (a write-protected disk, say): the message at row 1, column 40,
// and the dump's closing step.
TEST_F(ScreenDumpTest, ADumpFileThatCannotBeOpenedIsReportedAndLeftAlone) {
  WriteDiskFile(kDumpFile, "earlier dumps\r\n\x1A");
  st().EchoOn = true;
  Type("ab");
  sim.faults().failNext("file.open", err::kWriteProtected, kDumpFile);
  Press("Alt-S");
  EXPECT_EQ(RowRaw(1).substr(39, 31), "***CAN'T OPEN A:SCRNDUMP.QXD***");
  EXPECT_EQ(sim.screen().attrAt(1, 40), 0x0F);
  EXPECT_EQ(sim.screen().row(), 2);
  EXPECT_EQ(sim.screen().col(), 3);
  EXPECT_EQ(Tones(), (std::vector<double>{440, 660, 0}));
  EXPECT_EQ(ReadDiskFile(kDumpFile), "earlier dumps\r\n\x1A");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  Type("c");
  EXPECT_EQ(Row(2), "abc");
}

TEST_F(ScreenDumpTest, AFullDiskLosesNothingOfTheDumpsAlreadyWritten) {
  Receive("first");
  Press("Alt-S");
  const std::string before = ReadDiskFile(kDumpFile);
  const std::string kept = before.substr(0, before.size() - 1);  // without its end-of-file byte
  sim.faults().failNext("file.write", err::kDiskFull, kDumpFile, 1, 3);
  Press("Alt-S");
  EXPECT_TRUE(ScreenHas("===DISK IS FULL===")) << Screen();
  const std::string after = ReadDiskFile(kDumpFile);
  EXPECT_EQ(after.substr(0, kept.size()), kept);
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  const std::vector<double> tones = Tones();
  EXPECT_EQ(std::count(tones.begin(), tones.end(), 660.0), 2);  // the closing step ran
  // The next dump appends after what is there.
  Press("Alt-S");
  EXPECT_EQ(ReadDiskFile(kDumpFile).substr(0, kept.size()), kept);
  EXPECT_EQ(ReadDiskFile(kDumpFile).size(), after.size() + Dump({}, "", "").size() + 18);
}

}  // namespace
}  // namespace zarnok::testing
