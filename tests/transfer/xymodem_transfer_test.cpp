// YMODEM, YMODEM-G, XMODEM-CRC and XMODEM-1K against senders and receivers on the simulated
// line: block 0 with name, length and time, the length cutting the fill, the empty block 0
// that ends a batch, the stream without answers, the checksum fallback, the 1K blocks with
// 128-byte ones for a short tail, damage answered with NAK (or the end of the stream), and
// the cancels.
#include <memory>

#include "transfer/protocol_engine_test.h"
#include "transfer/xymodem_transfer.h"

namespace zarnok::testing {
namespace {

// Each test sets up a peer on the simulated line first and then runs the engine through Receive or
// Send, which fill in the outcome the test looks at. A test without a peer plays a silent line.
class XymodemTest : public ProtocolEngineTest {
 protected:
  // The returned reference points into sender_, so it holds until the next call of Sender or the
  // end of the test.
  XymodemSenderPeer& Sender(std::vector<PeerFile> files, bool batch, bool long_blocks = true) {
    sender_ = std::make_unique<XymodemSenderPeer>(sim.com1(), sim.clock(), std::move(files), batch, long_blocks);
    return *sender_;
  }
  XymodemReceiverPeer& Receiver(bool batch, char start) {
    receiver_ = std::make_unique<XymodemReceiverPeer>(sim.com1(), sim.clock(), batch, start);
    // In these protocols the receiver speaks first, with its start character, so this peer is set
    // going before the engine that sends to it runs.
    receiver_->begin();
    return *receiver_;
  }
  // The default target is a bare drive, which suits a batch whose names come in block 0. XMODEM
  // sends no name, so its tests give a whole file name.
  void Receive(Protocol protocol, std::string target = "B:") {
    // The engine is built inside the callback because the link and the report are handed in there;
    // protocol and target are captured by copy.
    RunEngine<XymodemReceive>([protocol, target](const TransferLink& link, TransferReport& r) {
      return std::make_unique<XymodemReceive>(link, r, protocol, target);
    });
  }
  void Send(Protocol protocol, std::vector<std::string> names) {
    RunEngine<XymodemSend>([protocol, names](const TransferLink& link, TransferReport& r) {
      return std::make_unique<XymodemSend>(link, r, protocol, names);
    });
  }
  // This counts a byte value wherever it was written, so it suits receives, whose output is
  // answers only. In a send, data and check bytes of the same value would be counted too.
  int CountWritten(char c) { return static_cast<int>(std::count(Written().begin(), Written().end(), c)); }
  std::unique_ptr<XymodemSenderPeer> sender_;
  std::unique_ptr<XymodemReceiverPeer> receiver_;
};

TEST_F(XymodemTest, AYmodemBatchArrivesCutToItsLengthsWithItsTimes) {
  // The sizes cover three edges: 3000 bytes leave 72 bytes of fill to cut from three 1K blocks,
  // one byte is nearly all fill, and the empty file has no data yet must still be created with its
  // time.
  const std::vector<PeerFile> files = {{"one.txt", Bytes(3000, 1), 1600000000}, {"two words", Bytes(1, 2), 1700000000},
                                       {"none", "", 1500000000}};
  XymodemSenderPeer& peer = Sender(files, true);
  Receive(Protocol::Ymodem);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(peer.finished());
  for (const PeerFile& f : files) {
    // Comparing inside EXPECT_TRUE makes a failure print the name instead of thousands of binary
    // bytes.
    EXPECT_TRUE(ReadDisk(f.name) == f.data) << f.name;
    EXPECT_EQ(ModifiedOf(f.name), f.modified) << f.name;
  }
  // Each EOT was taken the second time: one NAK per file.
  EXPECT_EQ(CountWritten(xymodem::kNak), 3);
  EXPECT_EQ(outcome.files.size(), 3u);
}

TEST_F(XymodemTest, ADamagedYmodemBlockIsAskedForAgain) {
  XymodemSenderPeer& peer = Sender({{"d.bin", Bytes(5000, 3), 0}}, true);
  // Sends are counted from 1 and block 0 is the first, so the third is the second data block.
  peer.spoilSend(3);
  Receive(Protocol::Ymodem);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_TRUE(ReadDisk("d.bin") == Bytes(5000, 3));
  EXPECT_EQ(CountWritten(xymodem::kNak), 2);  // the damaged block and the first EOT
}

TEST_F(XymodemTest, YmodemGStreamsWithoutAnswers) {
  XymodemSenderPeer& peer = Sender({{"g.bin", Bytes(10000, 4), 1650000000}}, true);
  Receive(Protocol::YmodemG);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(ReadDisk("g.bin") == Bytes(10000, 4));
  EXPECT_EQ(ModifiedOf("g.bin"), 1650000000);
  EXPECT_EQ(peer.starts(), "G");
  EXPECT_EQ(CountWritten('G'), 3);  // block 0, the data, the next block 0
  EXPECT_EQ(CountWritten(xymodem::kAck), 3);  // block 0, the EOT and the empty block 0
}

TEST_F(XymodemTest, ADamagedBlockInTheStreamCancelsAndThePartStays) {
  XymodemSenderPeer& peer = Sender({{"g.bin", Bytes(10000, 4), 0}}, true);
  // The fourth send is the third data block, after block 0 and two good ones. A stream has no
  // answers by which a block could be asked for again, so the receiver can only cancel, keeping 2
  // x 1024 = 2048 bytes.
  peer.spoilSend(4);
  Receive(Protocol::YmodemG);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason, "a block was damaged");
  EXPECT_TRUE(EndsWithCancel());
  EXPECT_TRUE(peer.cancelled());
  EXPECT_TRUE(ReadDisk("g.bin") == Bytes(10000, 4).substr(0, 2048));
}

TEST_F(XymodemTest, XmodemCrcFallsBackToTheChecksumAfterThreeUnansweredC) {
  XymodemSenderPeer& peer = Sender({{"", Bytes(300, 5), 0}}, false, false);
  peer.checksumOnly();
  // A target named by the user is replaced once the receive completes, unlike a name from a YMODEM
  // block 0, which gives way to an existing file.
  WriteDisk("GOT.BIN", "an older file of that name");
  Receive(Protocol::XmodemCrc, "B:GOT.BIN");
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  std::string expected = Bytes(300, 5);
  // 300 bytes take three blocks of 128, so 84 bytes of fill stay at the end of the file.
  expected.resize(384, xymodem::kFill);  // whole blocks: XMODEM sends no length
  EXPECT_TRUE(ReadDisk("GOT.BIN") == expected);
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder() / "GOT.BIN.part"));
  // The NAK after the third C is the start character that asks for checksum blocks.
  EXPECT_EQ(Written().substr(0, 4), "CCC\x15");
}

// A named receive goes into NAME.part: one that fails leaves NAME as it was, and NAME.part the
// blocks that came (or nothing at all when none did).
TEST_F(XymodemTest, AnXmodem1kReceiveCancelledByTheSenderLeavesTheOldFileAndTheBlocksSoFar) {
  WriteDisk("K.BIN", "an older file of that name");
  XymodemSenderPeer& peer = Sender({{"", Bytes(5000, 6), 0}}, false, true);
  // Without a block 0 the first two sends are data, so the cancel in place of the third leaves 2 x
  // 1024 = 2048 bytes in the .part file.
  peer.cancelAtSend(3);
  Receive(Protocol::Xmodem1k, "B:K.BIN");
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByRemote);
  EXPECT_EQ(ReadDisk("K.BIN"), "an older file of that name");
  EXPECT_TRUE(ReadDisk("K.BIN.part") == Bytes(5000, 6).substr(0, 2048));
  ASSERT_EQ(report.ended.size(), 1u);
  // The report goes by the name the user asked for; only the note mentions the .part file.
  EXPECT_EQ(report.ended[0].name, "B:K.BIN");
  EXPECT_EQ(report.notes, std::vector<std::string>{"The blocks received so far are kept in B:K.BIN.part"});
}

TEST_F(XymodemTest, AnXmodemCrcReceiveWithoutASenderLeavesNoPart) {
  WriteDisk("GOT.BIN", "an older file of that name");
  // No peer was set up, so no block ever comes. The old file must survive, and neither an empty
  // .part nor a note about kept blocks may be left behind.
  Receive(Protocol::XmodemCrc, "B:GOT.BIN");
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Failed);
  EXPECT_EQ(ReadDisk("GOT.BIN"), "an older file of that name");
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder() / "GOT.BIN.part"));
  EXPECT_TRUE(report.notes.empty());
}

TEST_F(XymodemTest, Xmodem1kTakesLongAndShortBlocks) {
  Sender({{"", Bytes(3000, 6), 0}}, false, true);
  Receive(Protocol::Xmodem1k, "B:K.BIN");
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  std::string expected = Bytes(3000, 6);
  // After two long blocks 952 bytes remain; one more long block or eight short ones both bring the
  // file to 3072.
  expected.resize(3072, xymodem::kFill);
  EXPECT_TRUE(ReadDisk("K.BIN") == expected);
}

TEST_F(XymodemTest, TwoCanFromTheSenderCancelAndAnExistingFileIsKept) {
  WriteDisk("c.bin", "older");
  XymodemSenderPeer& peer = Sender({{"c.bin", Bytes(5000, 7), 0}}, true);
  // Block 0 and two data blocks get through before the cancel, hence 2048 bytes. They land in
  // c.bin.1 because c.bin was already taken.
  peer.cancelAtSend(4);
  Receive(Protocol::Ymodem);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByRemote);
  EXPECT_EQ(ReadDisk("c.bin"), "older");
  EXPECT_TRUE(ReadDisk("c.bin.1") == Bytes(5000, 7).substr(0, 2048));
}

TEST_F(XymodemTest, NoSenderGivesUpAfterAMinute) {
  Receive(Protocol::Ymodem);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason, "no sender started");
  // The bounds leave some room around the minute, so the test does not depend on the exact spacing
  // of the start characters.
  EXPECT_GE(ended_at, Seconds(55));
  EXPECT_LE(ended_at, Seconds(62));
}

TEST_F(XymodemTest, YmodemSendsBlockZeroLongBlocksAShortTailAndTheEmptyBlockZero) {
  WriteDisk("a.dat", Bytes(2200, 8), 1600000000);
  WriteDisk("b c.dat", "xyz", 1234);
  XymodemReceiverPeer& peer = Receiver(true, 'C');
  Send(Protocol::Ymodem, {"B:a.dat", "B:b c.dat"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(peer.finished());
  ASSERT_EQ(peer.files().size(), 2u);
  // The drive prefix is not part of the name offered in block 0.
  EXPECT_EQ(peer.files()[0].offer.name, "a.dat");
  EXPECT_EQ(peer.files()[0].offer.length, 2200u);
  EXPECT_EQ(peer.files()[0].offer.modified, 1600000000);
  EXPECT_EQ(peer.files()[1].offer.name, "b c.dat");
  // The peer keeps the blocks with their fill, so its data is cut to the file's length before
  // comparing.
  EXPECT_TRUE(peer.files()[0].data.substr(0, 2200) == Bytes(2200, 8));
  // 2200 bytes: two of 1024, then 152 in two of 128; 3 bytes in one of 128.
  EXPECT_EQ(peer.blockSizes(), (std::vector<std::size_t>{1024, 1024, 128, 128, 128}));
}

TEST_F(XymodemTest, YmodemGStreamsEverythingWhenTheReceiverAsksWithG) {
  WriteDisk("g.dat", Bytes(20000, 9));
  XymodemReceiverPeer& peer = Receiver(true, 'G');
  Send(Protocol::YmodemG, {"B:g.dat"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  ASSERT_EQ(peer.files().size(), 1u);
  EXPECT_TRUE(peer.files()[0].data.substr(0, 20000) == Bytes(20000, 9));
}

struct SenderCase {
  // This becomes part of the test's name, so it must be unique and made of letters, digits or
  // underscores.
  const char* what;
  Protocol protocol;
  char start;
  std::vector<std::size_t> sizes;
};

// The fixture already derives from a test class, so the parameter is added through
// WithParamInterface.
class XmodemSenderTest : public XymodemTest, public ::testing::WithParamInterface<SenderCase> {};

TEST_P(XmodemSenderTest, TheBlocksSuitTheStartTheReceiverAskedWith) {
  const SenderCase c = GetParam();
  WriteDisk("x.dat", Bytes(1100, 10));
  XymodemReceiverPeer& peer = Receiver(false, c.start);
  Send(c.protocol, {"B:x.dat"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  // The 1100 bytes go as 1024 and one short block for the other 76, or as nine short blocks, 8 x
  // 128 = 1024 and one more.
  EXPECT_EQ(peer.blockSizes(), c.sizes);
  ASSERT_EQ(peer.files().size(), 1u);
  EXPECT_TRUE(peer.files()[0].data.substr(0, 1100) == Bytes(1100, 10));
}

// A start with NAK asks for plain XMODEM, which knows only 128-byte blocks, so even XMODEM-1K must
// drop to short ones; XMODEM-CRC uses them with either start.
INSTANTIATE_TEST_SUITE_P(
    Starts, XmodemSenderTest,
    ::testing::Values(SenderCase{"OneKWithC", Protocol::Xmodem1k, 'C', {1024, 128}},
                      SenderCase{"OneKWithNak", Protocol::Xmodem1k, '\x15', std::vector<std::size_t>(9, 128)},
                      SenderCase{"CrcWithC", Protocol::XmodemCrc, 'C', std::vector<std::size_t>(9, 128)},
                      SenderCase{"CrcWithNak", Protocol::XmodemCrc, '\x15', std::vector<std::size_t>(9, 128)}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(XymodemTest, ANakedBlockGoesAgain) {
  WriteDisk("n.dat", Bytes(3000, 11));
  XymodemReceiverPeer& peer = Receiver(false, 'C');
  peer.spoilArrival(2);
  Send(Protocol::Xmodem1k, {"B:n.dat"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_EQ(peer.naks(), 1);
  // The repeated block has to take the place of the spoiled one; a block skipped or sent twice
  // would shift the data after it.
  EXPECT_TRUE(peer.files()[0].data.substr(0, 3000) == Bytes(3000, 11));
}

TEST_F(XymodemTest, AltTCancelsTheSend) {
  WriteDisk("t.dat", Bytes(100000, 12));
  Receiver(true, 'C');
  // The key is scheduled before Send, which runs the transfer to its end; the file is long enough
  // that blocks are still going out after 50 ms.
  sim.press("Alt-T", Millis(50));
  Send(Protocol::Ymodem, {"B:t.dat"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByUser);
  EXPECT_TRUE(EndsWithCancel());
}

}  // namespace
}  // namespace zarnok::testing
