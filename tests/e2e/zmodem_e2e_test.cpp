// ZMODEM, YMODEM, YMODEM-G, XMODEM-CRC and XMODEM-1K with the real program in tmux against
// lrzsz (sz, rz, sb, rb, sx, rx): batches of files of every edge size with names that have
// spaces and dots, byte-exact with their times, both ways; on a socket pair behind a relay, on
// lrzsz's own pseudo-terminal (an exec: line, with auto-download and the =Z offer), and through
// the built-in modem to telnetd's shell; through a relay that damages the line, where the file
// is whole or the transfer cancelled, never a wrong file kept; a receive cut short and resumed
// from `sz -r`.
#include <gtest/gtest.h>

#include <memory>

#include "protocol_support.h"
#include "pty_session_test.h"
#include "telnet_server.h"

namespace zarnok::e2e {
namespace {

// Time for a transfer on these machines, with room for a busy one.
constexpr double kTransferSeconds = 120;

class ProtocolE2ETest : public PtySessionTest {
 protected:
  void SetUp() override {
    StartZarnok("--drive B=" + ours_.path().string());
    if (!HasFatalFailure()) ToTerminal();
  }
  void AskForReceive(const std::string& answer) {
    tmux_->keys("M-r");
    ASSERT_TRUE(tmux_->waitFor("===RECEIVE A FILE===")) << tmux_->screenText();
    tmux_->type(answer);
    tmux_->keys("Enter");
  }
  // rz's ZRINIT has opened the transmit prompt with "=Z" after the cursor: the name goes in front.
  void AnswerOffer(const std::string& names) {
    ASSERT_TRUE(tmux_->waitFor("   specification:=Z", 30)) << tmux_->screenText();
    tmux_->type(names);
    tmux_->keys("Enter");
  }
  void AskToSend(const std::string& answer) {
    tmux_->keys("M-t");
    ASSERT_TRUE(tmux_->waitFor("===TRANSMIT A FILE===")) << tmux_->screenText();
    tmux_->type(answer);
    tmux_->keys("Enter");
  }
  // Waits for either of two texts; true for the first.
  bool EndsWith(const std::string& good, const std::string& bad, double seconds = kTransferSeconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      const std::string screen = tmux_->screenText();
      if (screen.find(good) != std::string::npos) return true;
      if (screen.find(bad) != std::string::npos) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the transfer did not end in " << seconds << " s:\n" << tmux_->screenText();
    return false;
  }
  void ExpectArrived(const TempFolder& folder, const TestFile& f, const std::string& as = "") {
    const std::string name = as.empty() ? f.name : as;
    EXPECT_TRUE(folder.read(name) == f.data) << name << ": " << folder.read(name).size() << " bytes, not " << f.data.size();
    EXPECT_EQ(ModifiedOf(folder.file(name)), f.modified) << name;
  }

  TempFolder ours_;    // drive B:
  TempFolder theirs_;  // lrzsz's folder
};

// --- batches on a socket pair ----------------------------------------------------------------

TEST_F(ProtocolE2ETest, ZmodemBatchFromSzStartsByItselfResumesAPrefixAndKeepsAnOlderFile) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(theirs_, files);
  ours_.write("x.1024", "an older, different x.1024");
  ours_.write("hundred.k.bin", files[6].data.substr(0, 50000));  // the first half of it
  SocketPair line;
  FaultyRelay relay(peer_.fd(), line.fd[0]);
  Child sz("sz -q" + QuotedNames(files), theirs_.path().string(), line.fd[1]);
  ASSERT_TRUE(EndsWith("===ZMODEM: 7 FILES RECEIVED===", "gave up")) << tmux_->screenText();
  EXPECT_EQ(sz.wait(10), 0);
  for (const TestFile& f : files) ExpectArrived(ours_, f, f.name == "x.1024" ? "x.1024.1" : "");
  EXPECT_EQ(ours_.read("x.1024"), "an older, different x.1024");
  EXPECT_TRUE(tmux_->shows("***Resuming hundred.k.bin after 50000 bytes")) << tmux_->screenText();
  EXPECT_TRUE(tmux_->shows("***An older x.1024 is kept; this one is x.1024.1")) << tmux_->screenText();
}

TEST_F(ProtocolE2ETest, ZmodemBatchToRzSkipsWhatItRefuses) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(ours_, files);
  theirs_.write("x.1024", "rz keeps this");
  SocketPair line;
  FaultyRelay relay(peer_.fd(), line.fd[0]);
  Child rz("rz -q", theirs_.path().string(), line.fd[1]);
  AnswerOffer("*.*");
  ASSERT_TRUE(EndsWith("===ZMODEM: 6 FILES SENT, 1 SKIPPED===", "gave up")) << tmux_->screenText();
  EXPECT_EQ(rz.wait(10), 0);
  for (const TestFile& f : files) {
    if (f.name != "x.1024") ExpectArrived(theirs_, f);
  }
  EXPECT_EQ(theirs_.read("x.1024"), "rz keeps this");
  EXPECT_TRUE(tmux_->shows("***SKIPPED B:x.1024: the receiver did not want it")) << tmux_->screenText();
}

TEST_F(ProtocolE2ETest, YmodemBatchBothWays) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(theirs_, files);
  {
    SocketPair line;
    FaultyRelay relay(peer_.fd(), line.fd[0]);
    Child sb("sb -q" + QuotedNames(files), theirs_.path().string(), line.fd[1]);
    AskForReceive("=y");
    ASSERT_TRUE(EndsWith("===YMODEM: 7 FILES RECEIVED===", "gave up")) << tmux_->screenText();
    EXPECT_EQ(sb.wait(10), 0);
  }
  for (const TestFile& f : files) ExpectArrived(ours_, f);
  TempFolder back;
  {
    SocketPair line;
    FaultyRelay relay(peer_.fd(), line.fd[0]);
    Child rb("rb -q", back.path().string(), line.fd[1]);
    AskToSend("*.*=y");
    ASSERT_TRUE(EndsWith("===YMODEM: 7 FILES SENT===", "gave up")) << tmux_->screenText();
    EXPECT_EQ(rb.wait(10), 0);
  }
  for (const TestFile& f : files) ExpectArrived(back, f);
}

TEST_F(ProtocolE2ETest, YmodemGFromSbAndTheXmodemVariantsBothWays) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(theirs_, files);
  {
    SocketPair line;
    FaultyRelay relay(peer_.fd(), line.fd[0]);
    Child sb("sb -q" + QuotedNames(files), theirs_.path().string(), line.fd[1]);
    AskForReceive("=g");
    ASSERT_TRUE(EndsWith("===YMODEM-G: 7 FILES RECEIVED===", "gave up")) << tmux_->screenText();
  }
  for (const TestFile& f : files) ExpectArrived(ours_, f);
  const TestFile& big = files[6];
  for (const char* option : {"c", "k"}) {
    SCOPED_TRACE(option);
    {
      SocketPair line;
      FaultyRelay relay(peer_.fd(), line.fd[0]);
      Child sx(std::string(option) == "k" ? "sx -k -q hundred.k.bin" : "sx -q hundred.k.bin", theirs_.path().string(),
               line.fd[1]);
      AskForReceive(std::string("got.") + option + "=" + option);
      const std::string name = std::string("GOT.") + (std::string(option) == "k" ? "K" : "C");
      ASSERT_TRUE(EndsWith("1 FILE RECEIVED===", "gave up")) << tmux_->screenText();
      EXPECT_EQ(sx.wait(10), 0);
      const std::string got = ours_.read(name);
      EXPECT_TRUE(got.substr(0, big.data.size()) == big.data && got.size() % 128 == 0) << got.size();
    }
    ASSERT_TRUE(tmux_->clearScreen()) << tmux_->screenText();  // a clean screen for the next
    {
      SocketPair line;
      FaultyRelay relay(peer_.fd(), line.fd[0]);
      Child rx("rx -c -q back.dat", theirs_.path().string(), line.fd[1]);
      AskToSend(std::string("hundred.k.bin=") + option);
      ASSERT_TRUE(EndsWith("1 FILE SENT===", "gave up")) << tmux_->screenText();
      EXPECT_EQ(rx.wait(10), 0);
      EXPECT_TRUE(theirs_.read("back.dat").substr(0, big.data.size()) == big.data);
    }
    ASSERT_TRUE(tmux_->clearScreen()) << tmux_->screenText();
  }
}

class ProtocolBigFileTest : public ProtocolE2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(ProtocolBigFileTest, SixteenMebibytesWithZmodem) {
  const bool from_sz = GetParam();
  const TestFile big{"big.bin", RandomBytes(16 << 20, 16), 1700000000};
  WriteFiles(from_sz ? theirs_ : ours_, {big});
  SocketPair line;
  FaultyRelay relay(peer_.fd(), line.fd[0]);
  if (from_sz) {
    Child sz("sz -q big.bin", theirs_.path().string(), line.fd[1]);
    ASSERT_TRUE(EndsWith("===ZMODEM: 1 FILE RECEIVED===", "gave up", 300)) << tmux_->screenText();
    EXPECT_EQ(sz.wait(10), 0);
    ExpectArrived(ours_, big);
  } else {
    Child rz("rz -q", theirs_.path().string(), line.fd[1]);
    AnswerOffer("big.bin");
    ASSERT_TRUE(EndsWith("===ZMODEM: 1 FILE SENT===", "gave up", 300)) << tmux_->screenText();
    EXPECT_EQ(rz.wait(10), 0);
    ExpectArrived(theirs_, big);
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, ProtocolBigFileTest, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "FromSz" : "ToRz"); });

// --- a damaged line -------------------------------------------------------------------------

struct NoisyCase {
  bool from_sz;
  unsigned seed;
};

class ProtocolNoisyLineTest : public ProtocolE2ETest, public ::testing::WithParamInterface<NoisyCase> {};

TEST_P(ProtocolNoisyLineTest, TheFileIsWholeOrTheTransferCancelledNeverWrong) {
  const NoisyCase c = GetParam();
  const TestFile f{"noisy.bin", RandomBytes(300 * 1024, c.seed), 1650000000};
  WriteFiles(c.from_sz ? theirs_ : ours_, {f});
  SocketPair line;
  FaultyRelay relay(peer_.fd(), line.fd[0], {1.0 / 40000, 1.0 / 40000, 1.0 / 40000, 1.0 / 200}, c.seed);
  if (c.from_sz) {
    Child sz("sz -q noisy.bin", theirs_.path().string(), line.fd[1]);
    const bool good = EndsWith("===ZMODEM: 1 FILE RECEIVED===", "===ZMODEM: 0 FILES RECEIVED", 300);
    if (good) {
      ExpectArrived(ours_, f);
    } else {
      EXPECT_TRUE(tmux_->shows("***")) << tmux_->screenText();
      const std::string part = ours_.read("noisy.bin");
      EXPECT_TRUE(f.data.compare(0, part.size(), part) == 0) << "what was kept is not the file's beginning";
    }
    RecordProperty("intact", good ? 1 : 0);
  } else {
    Child rz("rz -q", theirs_.path().string(), line.fd[1]);
    AnswerOffer("noisy.bin");
    const bool good = EndsWith("===ZMODEM: 1 FILE SENT===", "===ZMODEM: 0 FILES SENT", 300);
    if (rz.wait(20) == 0 || good) {
      EXPECT_TRUE(theirs_.read("noisy.bin") == f.data) << "a wrong file reported as good";
    }
    RecordProperty("intact", good ? 1 : 0);
  }
  RecordProperty("faults", static_cast<int>(relay.faults()));
  EXPECT_GT(relay.faults(), 0);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ProtocolNoisyLineTest,
                         ::testing::Values(NoisyCase{true, 31}, NoisyCase{true, 32}, NoisyCase{false, 41}, NoisyCase{false, 42}),
                         [](const auto& info) {
                           return std::string(info.param.from_sz ? "FromSz" : "ToRz") + std::to_string(info.param.seed);
                         });

// --- a receive cut short, resumed -----------------------------------------------------------

TEST_F(ProtocolE2ETest, AReceiveCutAtHalfIsResumedFromSzR) {
  const TestFile f{"resume.bin", RandomBytes(4 << 20, 77), 1660000000};
  WriteFiles(theirs_, {f});
  {
    SocketPair line;
    FaultyRelay relay(peer_.fd(), line.fd[0]);
    relay.cutAfter(2 << 20);  // the line goes dead for sz's data half-way through
    Child sz("sz -q resume.bin", theirs_.path().string(), line.fd[1]);
    ASSERT_TRUE(tmux_->waitFor("ZMODEM  B:resume.bin", 30)) << tmux_->screenText();
    for (int i = 0; i < 200 && relay.carriedToA() < (2 << 20); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    tmux_->keys("M-r");  // the user gives up on the dead line
    ASSERT_TRUE(EndsWith("===ZMODEM: 0 FILES RECEIVED, 1 FAILED===", "FILE RECEIVED===", 30)) << tmux_->screenText();
  }
  const std::size_t kept = ours_.read("resume.bin").size();
  ASSERT_GT(kept, 0u);
  ASSERT_LT(kept, f.data.size());
  ASSERT_TRUE(tmux_->clearScreen()) << tmux_->screenText();
  {
    SocketPair line;
    FaultyRelay relay(peer_.fd(), line.fd[0]);
    Child sz("sz -q -r resume.bin", theirs_.path().string(), line.fd[1]);
    ASSERT_TRUE(EndsWith("===ZMODEM: 1 FILE RECEIVED===", "gave up")) << tmux_->screenText();
    EXPECT_TRUE(tmux_->shows("***Resuming resume.bin after " + std::to_string(kept) + " bytes")) << tmux_->screenText();
    // Only the rest came: a little more than what was missing (headers, escapes).
    EXPECT_LT(relay.carriedToA(), static_cast<long>(f.data.size() - kept) * 11 / 10 + 4096);
  }
  ExpectArrived(ours_, f);
}

// --- lrzsz on its own pseudo-terminal: an exec: line -----------------------------------------

class ExecLineTest : public ::testing::Test {
 protected:
  void Start(const std::string& remote) {
    const std::string line = "exec:cd " + theirs_.path().string() + " && " + remote;
    tmux_ = std::make_unique<Tmux>(ZarnokCommand("--drive B=" + ours_.path().string() + " --com1 " + Quote(line)), home_.path());
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    tmux_->keys("Enter");
  }
  TempFolder home_;  // the program's own files
  TempFolder ours_;
  TempFolder theirs_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(ExecLineTest, SzOnATerminalStartsTheReceiveByItself) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(theirs_, files);
  Start("sz -q" + QuotedNames(files));
  ASSERT_TRUE(tmux_->waitFor("===ZMODEM: 7 FILES RECEIVED===", kTransferSeconds)) << tmux_->screenText();
  EXPECT_FALSE(tmux_->shows("B00000000")) << tmux_->screenText();
  for (const TestFile& f : files) {
    EXPECT_TRUE(ours_.read(f.name) == f.data) << f.name;
    EXPECT_EQ(ModifiedOf(ours_.file(f.name)), f.modified) << f.name;
  }
}

TEST_F(ExecLineTest, RzOnATerminalOpensTheTransmitPromptWithEqualsZ) {
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(ours_, files);
  Start("rz -q");
  ASSERT_TRUE(tmux_->waitFor("   specification:=Z", 30)) << tmux_->screenText();
  tmux_->type("*.*");
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("===ZMODEM: 7 FILES SENT===", kTransferSeconds)) << tmux_->screenText();
  for (const TestFile& f : files) {
    for (int i = 0; i < 100 && theirs_.read(f.name).size() < f.data.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(theirs_.read(f.name) == f.data) << f.name;
    EXPECT_EQ(ModifiedOf(theirs_.file(f.name)), f.modified) << f.name;
  }
}

// --- through the built-in modem to telnetd's shell -------------------------------------------

TEST(ProtocolModemE2ETest, AutoDownloadAndUploadWithTheRemoteShellsSzAndRz) {
  if (::access(kTelnetd, X_OK) != 0) GTEST_SKIP() << kTelnetd << " is missing (scripts/install-deps.sh installs it)";
  TelnetServer server;
  ASSERT_TRUE(server.ready());
  TempFolder home, ours, theirs;
  const std::vector<TestFile> files = EdgeFiles();
  WriteFiles(theirs, files);
  Tmux tmux(ZarnokCommand("--drive B=" + ours.path().string()), home.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  tmux.type("ATDT 127.0.0.1:" + std::to_string(server.port()));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("CONNECT 300")) << tmux.screenText();
  ASSERT_TRUE(tmux.waitFor("# ")) << tmux.screenText();
  // A remote terminal that keeps XON and XOFF as data, as a transfer needs.
  tmux.type("stty -ixon; cd " + Quote(theirs.path().string()) + " && sz -q" + QuotedNames(files));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===ZMODEM: 7 FILES RECEIVED===", kTransferSeconds)) << tmux.screenText();
  for (const TestFile& f : files) {
    EXPECT_TRUE(ours.read(f.name) == f.data) << f.name;
    EXPECT_EQ(ModifiedOf(ours.file(f.name)), f.modified) << f.name;
  }
  TempFolder back;
  ASSERT_TRUE(tmux.clearScreen()) << tmux.screenText();
  tmux.type("cd " + Quote(back.path().string()) + " && rz -q");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("   specification:=Z", 30)) << tmux.screenText();
  tmux.type("*.*");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===ZMODEM: 7 FILES SENT===", kTransferSeconds)) << tmux.screenText();
  for (const TestFile& f : files) {
    for (int i = 0; i < 100 && back.read(f.name).size() < f.data.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(back.read(f.name) == f.data) << f.name;
  }
  // YMODEM through the call as well.
  TempFolder ybox;
  ASSERT_TRUE(tmux.clearScreen()) << tmux.screenText();
  tmux.type("cd " + Quote(theirs.path().string()) + " && sb -q" + QuotedNames(files));
  tmux.keys("Enter");
  tmux.keys("M-r");
  ASSERT_TRUE(tmux.waitFor("===RECEIVE A FILE===")) << tmux.screenText();
  tmux.type("a:=y");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===YMODEM: 7 FILES RECEIVED===", kTransferSeconds)) << tmux.screenText();
}

}  // namespace
}  // namespace zarnok::e2e
