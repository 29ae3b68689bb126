// A capture against a remote that behaves as a real one: it sends at its line rate and stops
// while our XOFF is in force.
#include "core/base/capture_channel.h"
#include "support/program_test.h"

namespace zarnok::testing {
namespace {

class CaptureFlowControlTest : public ProgramTest {
 protected:
  void SetUp() override {
    BootToCleanScreen();
    st().CaptureFileName = "CAP.TXT";
    OpenCaptureFile(program(), st().CaptureFileName);  // the program is idle: its state is ours meanwhile
    st().CaptureActive = true;
  }
  // What has reached the disk and what is still held in the capture buffers, in order (the end
  // of file mark that closing adds left out).
  std::string Captured() {
    std::string all = ReadDiskFile("CAP.TXT");
    if (!all.empty() && all.back() == '\x1A') all.pop_back();
    for (int i = 1; i <= 5; ++i) all += st().CaptureBuffers[i];
    return all;
  }
};

TEST_F(CaptureFlowControlTest, ARemoteAt9600BaudIsHeldWhileTheDiskIsWrittenAndNothingIsLost) {
  std::string text;
  for (int line = 0; text.size() < 20000; ++line) text += "line " + std::to_string(line) + " of the file\r\n";
  sim.com1().stream(text, 960);  // 9600 baud, ten bits a character
  Run();
  ASSERT_FALSE(sim.com1().streaming()) << Screen();
  // Every flush held the line: XOFF, a quiet-line sample (its 5-tick silent tone ends before
  // the 1-tick one starts), then XON.
  std::vector<Nanos> xoff_at, xon_at;
  for (const SimLineEvent& e : sim.com1().events()) {
    if (e.kind != SimLineEvent::Kind::Write) continue;
    for (char c : e.data) {
      if (c == kXoff) xoff_at.push_back(e.at);
      if (c == kXon) xon_at.push_back(e.at);
    }
  }
  ASSERT_EQ(xoff_at.size(), xon_at.size());
  EXPECT_GE(xoff_at.size(), text.size() / (3 * 255) - 1);  // a flush for every two and a bit buffers
  for (std::size_t i = 0; i < xoff_at.size(); ++i) {
    EXPECT_GE(xon_at[i] - xoff_at[i], Ticks(5)) << i;
    if (i + 1 < xoff_at.size()) {
      EXPECT_LT(xon_at[i], xoff_at[i + 1]) << i;
    }
  }
  EXPECT_FALSE(sim.com1().heldByXoff());
  sim.stop();
  sim.platform().channels.close(kCaptureChannel);  // the file as it stands, with what it holds
  const std::string captured = Captured();
  EXPECT_EQ(captured.size(), text.size());
  EXPECT_TRUE(captured == text);
}

}  // namespace
}  // namespace zarnok::testing
