// Loans of the capture channel: a screen's data file takes the channel from a running capture
// and gives it back, on its own way out or, after an error, where work carries on.
#include "core/base/channel_loan.h"

#include <filesystem>
#include <functional>
#include <vector>

#include "core/base/capture_channel.h"
#include "core/base/channel_reclaim.h"
#include "support/data_files.h"
#include "support/program_test.h"
#include "support/running_capture.h"

namespace zarnok::testing {
namespace {

class ChannelLoanTest : public ProgramTest {
 protected:
  Channels& channels() { return sim.platform().channels; }
  // Runs a screen's work on the state of the program, which waits meanwhile.
  void RunRoutine(const std::function<void(Program&)>& routine) { routine(program()); }
};

TEST_F(ChannelLoanTest, ALoanHoldsTheRemoteOnlyWhileACaptureLendsItsFile) {
  struct Case {
    std::string what;
    bool capture;
    CaptureBorrower borrower;
    std::string written;  // while lent and given back
  };
  const std::vector<Case> cases = {
      {"the directory, no capture", false, CaptureBorrower::DirectoryFile, ""},
      {"the key file, no capture", false, CaptureBorrower::KeyFile, ""},
      {"the defaults file during a capture", true, CaptureBorrower::DefaultsFile, "\x13\x11"},
      {"the screen dump, no capture", false, CaptureBorrower::ScreenDump, "\x13\x11"},
      {"the screen dump during a capture", true, CaptureBorrower::ScreenDump, "\x13\x11"},
  };
  BootToCleanScreen();
  for (const Case& c : cases) {
    if (c.capture) StartRunningCapture(program(), "CAP.TXT");
    Receive("held ");
    sim.com1().clearWritten();
    RunRoutine([&](Program& p) {
      CaptureChannelLoan loan(p, c.borrower);
      EXPECT_EQ(p.st.CaptureChannelBorrower, c.borrower) << c.what;
      EXPECT_FALSE(channels().isOpen(kCaptureChannel)) << c.what;
      channels().openRandom(kCaptureChannel, "DATA.DAT", 128);
      channels().putRecord(kCaptureChannel, 1, "data");
    });
    EXPECT_EQ(Written(), c.written) << c.what;
    EXPECT_EQ(st().CaptureChannelBorrower, CaptureBorrower::None) << c.what;
    if (!c.capture) {
      EXPECT_FALSE(channels().isOpen(kCaptureChannel)) << c.what;
      continue;
    }
    EXPECT_EQ(channels().name(kCaptureChannel), "CAP.TXT") << c.what;
    Receive("on");
    CloseCaptureFile(program());
    st().CaptureActive = false;
    EXPECT_EQ(ReadDiskFile("CAP.TXT"), "held on\x1A") << c.what;
    std::filesystem::remove(DiskPath("CAP.TXT"));
  }
}

// An error unwinds the screen that holds the loan: nothing is given back on the way, the loan
// stays recorded, and the terminal loop's entry gives it back.
TEST_F(ChannelLoanTest, AnUnwoundLoanIsGivenBackWhereWorkCarriesOn) {
  BootToCleanScreen();
  StartRunningCapture(program(), "CAP.TXT");
  Receive("before ");
  RunRoutine([&](Program& p) {
    try {
      CaptureChannelLoan loan(p, CaptureBorrower::KeyFile);
      channels().openRandom(kCaptureChannel, "QORVID.KEY", 128);
      throw Resume{Continuation::TerminalLoop};
    } catch (const Resume&) {
    }
    EXPECT_EQ(p.st.CaptureChannelBorrower, CaptureBorrower::KeyFile);
    EXPECT_EQ(channels().name(kCaptureChannel), "QORVID.KEY");
    ReclaimBorrowedChannels(p);
  });
  EXPECT_EQ(st().CaptureChannelBorrower, CaptureBorrower::None);
  EXPECT_EQ(channels().name(kCaptureChannel), "CAP.TXT");
  Receive("after");
  CloseCaptureFile(program());
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "before after\x1A");
}

// The same through the program: the key file cannot be written while a capture runs, the
// error's rule carries on at the terminal loop, and the capture goes on in its file.
TEST_F(ChannelLoanTest, AKeyFileThatFailsDuringACaptureGivesTheCaptureItsFileBack) {
  BootToCleanScreen();
  StartRunningCapture(program(), "CAP.TXT");
  Receive("before ");
  sim.faults().failNext("file.put", err::kDeviceIoError, "qorvid.key");
  Press("Alt-K");
  Press("r");
  Press("F1");
  Type("x");
  Press("Enter");
  EXPECT_EQ(sim.faults().fired(), 1);
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();  // rule 10
  EXPECT_EQ(st().CaptureChannelBorrower, CaptureBorrower::None);
  EXPECT_EQ(channels().name(kCaptureChannel), "CAP.TXT");
  Receive("after");
  CloseCaptureFile(program());
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "before after\x1A");
}

TEST_F(ChannelLoanTest, DroppingTheCaptureFileEndsTheLoanWithIt) {
  BootToCleanScreen();
  RunRoutine([&](Program& p) {
    LendCaptureChannel(p, CaptureBorrower::DirectoryFile);
    channels().openRandom(kCaptureChannel, "QORVID.DIR", 128);
    DropCaptureFile(p);
  });
  EXPECT_EQ(st().CaptureChannelBorrower, CaptureBorrower::None);
  EXPECT_FALSE(channels().isOpen(kCaptureChannel));
}

}  // namespace
}  // namespace zarnok::testing
