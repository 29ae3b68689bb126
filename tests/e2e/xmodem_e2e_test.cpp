// XMODEM with the real program in tmux against lrzsz (sx -X, rx -X) and against itself, over a
// pseudo-terminal line, directly and through a relay that damages and drops bytes: the file on
// the other side is the original, or the transfer ends cancelled; never a wrong file.
#include <gtest/gtest.h>

#include <memory>

#include "pty_session_test.h"
#include "support/data_files.h"
#include "xmodem_support.h"

namespace zarnok::e2e {
namespace {

enum class Direction { FromSx, ToRx };

struct Transfer {
  Direction direction;
  std::size_t size;
};

std::string NameOf(const ::testing::TestParamInfo<Transfer>& info) {
  return std::string(info.param.direction == Direction::FromSx ? "FromSx_" : "ToRx_") + std::to_string(info.param.size);
}

// Time for a transfer: about 2 ms a block on a pseudo-terminal, with room for a busy machine.
double SecondsFor(std::size_t size) { return 30.0 + static_cast<double>(size) / 128 * 0.01; }

class XmodemE2ETest : public PtySessionTest {
 protected:
  void SetUp() override {
    StartZarnok();
    if (!HasFatalFailure()) ToTerminal();
  }
  // Starts receiving `name` with XMODEM (a sender that waits already starts at once).
  void AskForReceive(const std::string& name) {
    tmux_->keys("M-r");
    ASSERT_TRUE(tmux_->waitFor("===RECEIVE A FILE===")) << tmux_->screenText();
    tmux_->type(name + "=x");
    tmux_->keys("Enter");
  }
  void AskToSend(const std::string& name) {
    tmux_->keys("M-t");
    ASSERT_TRUE(tmux_->waitFor("===TRANSMIT A FILE===")) << tmux_->screenText();
    tmux_->type(name + "=x");
    tmux_->keys("Enter");
    ASSERT_TRUE(tmux_->waitFor("***Holding for Start...")) << tmux_->screenText();
  }
  // Waits for either of two texts; true for the first.
  bool EndsWith(const std::string& good, const std::string& bad, double seconds) {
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
};

class XmodemLrzszTest : public XmodemE2ETest, public ::testing::WithParamInterface<Transfer> {};

TEST_P(XmodemLrzszTest, TheFileArrivesByteForByte) {
  const Transfer t = GetParam();
  const std::string data = RandomBytes(t.size, static_cast<unsigned>(t.size));
  SocketPair line;
  Relay relay(peer_.fd(), line.fd[0]);
  if (t.direction == Direction::FromSx) {
    dir_.write("sent.dat", data);
    Child sx("sx -X -q sent.dat", dir_.path().string(), line.fd[1]);
    AskForReceive("got.bin");
    ASSERT_TRUE(tmux_->waitFor("===RECEIPT OF FILE B:GOT.BIN TERMINATED===", SecondsFor(t.size))) << tmux_->screenText();
    EXPECT_TRUE(tmux_->shows("***End of File - verified")) << tmux_->screenText();
    EXPECT_EQ(sx.wait(10), 0);
    // sx fills the last block with 0x1A; every block is kept whole.
    EXPECT_TRUE(dir_.read("GOT.BIN") == Filled(data, '\x1A')) << "the file differs";
  } else {
    dir_.write("SENT.BIN", data);
    AskToSend("sent.bin");
    Child rx("rx -X -q got.dat", dir_.path().string(), line.fd[1]);
    ASSERT_TRUE(tmux_->waitFor("===END OF FILE B:SENT.BIN===", SecondsFor(t.size))) << tmux_->screenText();
    EXPECT_TRUE(tmux_->shows("***Sending End Marker - verified")) << tmux_->screenText();
    EXPECT_EQ(rx.wait(10), 0);
    // Our fill is zeros, and rx keeps it.
    EXPECT_TRUE(dir_.read("got.dat") == Filled(data, '\0')) << "the file differs";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, XmodemLrzszTest,
                         ::testing::Values(Transfer{Direction::FromSx, 1}, Transfer{Direction::FromSx, 128},
                                           Transfer{Direction::FromSx, 129}, Transfer{Direction::FromSx, 100 * 1024},
                                           Transfer{Direction::FromSx, 1 << 20}, Transfer{Direction::ToRx, 1},
                                           Transfer{Direction::ToRx, 128}, Transfer{Direction::ToRx, 129},
                                           Transfer{Direction::ToRx, 100 * 1024}, Transfer{Direction::ToRx, 1 << 20}),
                         NameOf);

// Through a line that damages and drops bytes: intact, or cancelled with its message.
class XmodemNoisyLineTest : public XmodemE2ETest, public ::testing::WithParamInterface<Transfer> {};

TEST_P(XmodemNoisyLineTest, TheFileIsIntactOrTheTransferIsCancelled) {
  const Transfer t = GetParam();
  const unsigned seed = static_cast<unsigned>(t.size);
  const std::string data = RandomBytes(24 * 1024, seed);
  SocketPair line;
  Relay relay(peer_.fd(), line.fd[0], 1.0 / 3000, seed);
  if (t.direction == Direction::FromSx) {
    dir_.write("sent.dat", data);
    Child sx("sx -X -q sent.dat", dir_.path().string(), line.fd[1]);
    AskForReceive("got.bin");
    const bool good = EndsWith("***End of File - verified", "***Cancelled by", 240);
    const int status = sx.wait(30);
    if (good || status == 0) {
      EXPECT_TRUE(dir_.read("GOT.BIN") == Filled(data, '\x1A')) << "a wrong file reported as good";
    } else {
      // A cancelled receive keeps its blocks in GOT.BIN.part, and makes no GOT.BIN.
      EXPECT_TRUE(tmux_->waitFor("===RECEIPT OF FILE B:GOT.BIN TERMINATED===")) << tmux_->screenText();
      const std::string got = dir_.read("GOT.BIN.part");
      EXPECT_TRUE(Filled(data, '\x1A').compare(0, got.size(), got) == 0) << "blocks lost or out of order";
      EXPECT_FALSE(std::filesystem::exists(dir_.path() / "GOT.BIN"));
    }
    RecordProperty("faults", static_cast<int>(relay.faults()));
    RecordProperty("intact", good ? 1 : 0);
  } else {
    dir_.write("SENT.BIN", data);
    AskToSend("sent.bin");
    Child rx("rx -X -q got.dat", dir_.path().string(), line.fd[1]);
    const bool good = EndsWith("===END OF FILE B:SENT.BIN===", "TERMINATED===", 240);
    const int status = rx.wait(30);
    if (good || status == 0) {
      EXPECT_TRUE(dir_.read("got.dat") == Filled(data, '\0')) << "a wrong file reported as good";
    }
    RecordProperty("faults", static_cast<int>(relay.faults()));
    RecordProperty("intact", good ? 1 : 0);
  }
  EXPECT_GT(relay.faults(), 0);
}

// The size field carries the seed here.
INSTANTIATE_TEST_SUITE_P(Seeds, XmodemNoisyLineTest,
                         ::testing::Values(Transfer{Direction::FromSx, 11}, Transfer{Direction::FromSx, 12},
                                           Transfer{Direction::ToRx, 21}, Transfer{Direction::ToRx, 22}),
                         NameOf);

// One ACK lost on its way, either way: the transfer goes on after a timeout, the file whole.
class XmodemLostAckTest : public XmodemE2ETest, public ::testing::WithParamInterface<Transfer> {};

TEST_P(XmodemLostAckTest, CostsATimeoutAndNothingElse) {
  const Transfer t = GetParam();
  const std::string data = RandomBytes(t.size, 5);
  SocketPair line;
  Relay relay(peer_.fd(), line.fd[0]);
  if (t.direction == Direction::FromSx) {
    relay.loseNth(/*from_a=*/true, '\x06', 10);
    dir_.write("sent.dat", data);
    Child sx("sx -X -q sent.dat", dir_.path().string(), line.fd[1]);
    AskForReceive("got.bin");
    EXPECT_TRUE(EndsWith("***End of File - verified", "***Cancelled by", 60)) << tmux_->screenText();
    EXPECT_EQ(sx.wait(20), 0);
    EXPECT_TRUE(dir_.read("GOT.BIN") == Filled(data, '\x1A')) << "the file differs";
    // sx sent each block once, and once more the one whose ACK was lost, then its end marker
    // (twice, if the ACK for it came after sx's own timeout): no answer of ours was read as a
    // bad one, which would have made sx send the block after it twice.
    const long blocks = static_cast<long>(t.size / 128 + 1);
    EXPECT_GE(relay.carriedFrom(false), (blocks + 1) * 132 + 1);
    EXPECT_LE(relay.carriedFrom(false), (blocks + 1) * 132 + 2);
  } else {
    relay.loseNth(/*from_a=*/false, '\x06', 10);
    dir_.write("SENT.BIN", data);
    AskToSend("sent.bin");
    Child rx("rx -X -q got.dat", dir_.path().string(), line.fd[1]);
    EXPECT_TRUE(EndsWith("===END OF FILE B:SENT.BIN===", "TERMINATED===", 60)) << tmux_->screenText();
    EXPECT_EQ(rx.wait(20), 0);
    EXPECT_TRUE(dir_.read("got.dat") == Filled(data, '\0')) << "the file differs";
  }
  EXPECT_EQ(relay.faults(), 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, XmodemLostAckTest,
                         ::testing::Values(Transfer{Direction::FromSx, 40 * 128 + 17},
                                           Transfer{Direction::ToRx, 40 * 128 + 17}),
                         NameOf);

// A disk that fills up during a receive from sx: the receive cancels with CANs that sx takes
// for a cancel (one CAN alone it would take for noise and wait on), so sx ends at once, and the
// blocks received are kept in GOT.BIN.part.
class XmodemFullDiskTest : public PtySessionTest {};

TEST_F(XmodemFullDiskTest, CancelsAndTheSenderStops) {
  dir_.write("qorvid.def", testing::DefaultsFile());  // nothing to write at start-up
  dir_.write("qorvid.key", testing::KeyFileBytes());
  StartZarnok({}, /*8 KiB*/ 16);
  ToTerminal();
  const std::string data = RandomBytes(40 * 1024, 3);
  dir_.write("sent.dat", data);
  SocketPair line;
  Relay relay(peer_.fd(), line.fd[0]);
  Child sx("sx -X -q sent.dat", dir_.path().string(), line.fd[1]);
  tmux_->keys("M-r");
  ASSERT_TRUE(tmux_->waitFor("===RECEIVE A FILE===")) << tmux_->screenText();
  tmux_->type("got.bin=x");
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("***Cancelled by Receiver", 60)) << tmux_->screenText();
  EXPECT_TRUE(tmux_->shows("*** DISK IS FULL")) << tmux_->screenText();
  EXPECT_NE(sx.wait(5), -1) << "sx still waits after the cancel";
  // What came before the disk was full is kept, in order; no file of the name was made.
  ASSERT_TRUE(tmux_->waitFor("===RECEIPT OF FILE B:GOT.BIN TERMINATED===")) << tmux_->screenText();
  const std::string part = dir_.read("GOT.BIN.part");
  EXPECT_EQ(part.size(), 8192u);
  EXPECT_TRUE(data.compare(0, part.size(), part) == 0);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "GOT.BIN"));
}

// Alt-T during a send to rx (while the send waits for an answer that was lost): the cancel is
// one rx takes, so rx ends at once too.
TEST_F(XmodemE2ETest, ACancelledSendStopsTheReceiver) {
  dir_.write("SENT.BIN", RandomBytes(40 * 128, 4));
  SocketPair line;
  Relay relay(peer_.fd(), line.fd[0]);
  relay.loseNth(/*from_a=*/false, '\x06', 5);
  AskToSend("sent.bin");
  Child rx("rx -X -q got.dat", dir_.path().string(), line.fd[1]);
  ASSERT_TRUE(tmux_->waitFor("Sending Block # 5 ", 30)) << tmux_->screenText();
  tmux_->keys("M-t");
  ASSERT_TRUE(tmux_->waitFor("***Cancelled by Transmitter")) << tmux_->screenText();
  EXPECT_NE(rx.wait(5), -1) << "rx still waits after the cancel";
}

// Two copies of the program, one sending to the other, through a relay.
class XmodemBetweenTwoCopiesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 2; ++i) {
      const std::string link = dir_.file("line" + std::to_string(i));
      tmux_[i] = std::make_unique<Tmux>(ZarnokCommand("--com1 pty:" + link), dir_.path());
      ASSERT_TRUE(tmux_[i]->waitFor("Hit any key to continue ...")) << tmux_[i]->screenText();
      ASSERT_TRUE(peer_[i].open(link));
      tmux_[i]->keys("Enter");
      ASSERT_TRUE(tmux_[i]->waitFor("===Proceed ...")) << tmux_[i]->screenText();
    }
  }
  // The receiving copy asks for GOT.BIN, then the sending copy sends SENT.BIN.
  void Start() {
    Tmux& receiver = *tmux_[1];
    Tmux& sender = *tmux_[0];
    receiver.keys("M-r");
    receiver.type("got.bin=x");
    receiver.keys("Enter");
    ASSERT_TRUE(receiver.waitFor("***Holding for Start...")) << receiver.screenText();
    sender.keys("M-t");
    sender.type("sent.bin=x");
    sender.keys("Enter");
  }

  TempFolder dir_;
  std::unique_ptr<Tmux> tmux_[2];
  PtyPeer peer_[2];
};

// A lost ACK: the receiver asks again after four silent seconds, the sender repeats the block,
// the receiver acknowledges the copy, and the next block follows.
TEST_F(XmodemBetweenTwoCopiesTest, ALostAckCostsFourSecondsAndNothingElse) {
  const std::string data = RandomBytes(40 * 128 + 17, 5);
  dir_.write("SENT.BIN", data);
  Relay relay(peer_[0].fd(), peer_[1].fd());
  relay.loseNth(/*from_a=*/false, '\x06', 10);
  Start();
  ASSERT_TRUE(tmux_[0]->waitFor("===END OF FILE B:SENT.BIN===", 40)) << tmux_[0]->screenText();
  ASSERT_TRUE(tmux_[1]->waitFor("===RECEIPT OF FILE B:GOT.BIN TERMINATED===", 20)) << tmux_[1]->screenText();
  EXPECT_TRUE(tmux_[1]->shows("***End of File - verified")) << tmux_[1]->screenText();
  EXPECT_EQ(relay.faults(), 1);
  EXPECT_TRUE(dir_.read("GOT.BIN") == Filled(data, '\0')) << "the file differs";
}

TEST_F(XmodemBetweenTwoCopiesTest, ThroughANoisyLineTheFileIsIntactOrTheTransferIsCancelled) {
  const std::string data = RandomBytes(24 * 1024, 9);
  dir_.write("SENT.BIN", data);
  Relay relay(peer_[0].fd(), peer_[1].fd(), 1.0 / 3000, 9);
  Start();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
  bool sender_done = false, receiver_done = false;
  while (!(sender_done && receiver_done) && std::chrono::steady_clock::now() < end) {
    sender_done = tmux_[0]->shows("===END OF FILE B:SENT.BIN===") || tmux_[0]->shows("TERMINATED===");
    receiver_done = tmux_[1]->shows("===RECEIPT OF FILE B:GOT.BIN TERMINATED===");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(receiver_done) << tmux_[1]->screenText();
  if (tmux_[1]->shows("***End of File - verified") || tmux_[0]->shows("===END OF FILE B:SENT.BIN===")) {
    EXPECT_TRUE(dir_.read("GOT.BIN") == Filled(data, '\0')) << "a wrong file reported as good";
  } else {
    const std::string got = dir_.read("GOT.BIN.part");
    EXPECT_TRUE(Filled(data, '\0').compare(0, got.size(), got) == 0) << "blocks lost or out of order";
  }
  EXPECT_GT(relay.faults(), 0) << "carried " << relay.carried() << "\n" << tmux_[0]->screenText() << tmux_[1]->screenText();
}

}  // namespace
}  // namespace zarnok::e2e
