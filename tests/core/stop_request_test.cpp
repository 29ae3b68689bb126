// Asked from outside to end (a signal, the terminal gone) or by Alt-X: the program ends in its
// own code, and received text still held in memory reaches the capture file first.
#include <csignal>

#include "support/program_test.h"
#include "support/running_capture.h"

namespace zarnok::testing {
namespace {

struct Ending {
  const char* how;
  int signal;  // -1: Alt-X, answered yes
  int exit_code;
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.how; }

class StopRequestTest : public ProgramTest, public ::testing::WithParamInterface<Ending> {
 protected:
  void SetUp() override { BootToCleanScreen(); }
  // 10,011 bytes of lines: flushes behind XOFF, and a rest still in the buffers.
  static std::string Listing() {
    std::string s;
    for (int i = 0; s.size() < 10'011; ++i) s += "line " + std::to_string(i) + " of the board's listing\r\n";
    s.resize(10'011);
    return s;
  }
  std::size_t Held() {
    std::size_t n = 0;
    for (const std::string& b : st().CaptureBuffers) n += b.size();
    return n;
  }
  void End(const Ending& e) {
    if (e.signal >= 0) {
      sim.signal(e.signal);
      Run();
    } else {
      Press("Alt-X");
      Press("y");
    }
  }
};

TEST_P(StopRequestTest, EveryReceivedByteIsInTheCaptureFile) {
  const std::string text = Listing();
  StartRunningCapture(program(), "CAP.TXT");
  Receive(text.substr(0, text.size() - 100));  // flushed behind XOFF once the line is quiet
  Receive(text.substr(text.size() - 100));     // held in the first buffer
  ASSERT_GT(ReadDiskFile("CAP.TXT").size(), 0u) << "some text was flushed behind XOFF";
  ASSERT_GT(Held(), 0u) << "some text is still in the buffers";
  End(GetParam());
  EXPECT_TRUE(sim.ended()) << Screen();
  EXPECT_EQ(sim.exitCode(), GetParam().exit_code);
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), text + "\x1A");
  EXPECT_FALSE(sim.com1().isOpen());  // the port closed: the modem hangs up
}

// The program may be busy when a signal comes: a flood read without a wait still ends at its
// next look at the keyboard, long before the flood is shown.
class BusyStopRequestTest : public StopRequestTest {};

TEST_P(BusyStopRequestTest, ABusyProgramEndsAtItsNextLook) {
  std::string flood;
  for (int i = 0; flood.size() < (1u << 20); ++i) flood += "flood line " + std::to_string(i) + "\r\n";
  flood += "the last line\r\n";
  bool asked = false;
  sim.com1().setResponder([&](SimLine&, std::string_view written) {
    // The program holds the remote with XOFF while it works through the full buffer.
    if (!asked && written.find('\x13') != std::string_view::npos) {
      asked = true;
      sim.signal(GetParam().signal);
    }
  });
  Receive(flood);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(sim.ended());
  EXPECT_EQ(sim.exitCode(), GetParam().exit_code);
  EXPECT_FALSE(ScreenHas("the last line")) << Screen();
}

const Ending kFromOutside[] = {
    {"SIGHUP", SIGHUP, 128 + SIGHUP},    {"SIGTERM", SIGTERM, 128 + SIGTERM}, {"SIGINT", SIGINT, 128 + SIGINT},
    {"SIGQUIT", SIGQUIT, 128 + SIGQUIT}, {"SIGUSR1", SIGUSR1, 128 + SIGUSR1}, {"TheTerminalGone", 0, 1},
};
const Ending kAltX{"AltX", -1, 0};

std::string NameOf(const ::testing::TestParamInfo<Ending>& i) { return i.param.how; }

INSTANTIATE_TEST_SUITE_P(Endings, StopRequestTest,
                         ::testing::Values(kFromOutside[0], kFromOutside[1], kFromOutside[2], kFromOutside[3],
                                           kFromOutside[4], kFromOutside[5], kAltX),
                         NameOf);
INSTANTIATE_TEST_SUITE_P(Signals, BusyStopRequestTest, ::testing::ValuesIn(kFromOutside), NameOf);

}  // namespace
}  // namespace zarnok::testing
