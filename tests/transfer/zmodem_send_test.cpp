// The ZMODEM send to a receiver on the simulated line: a batch with names, lengths and times;
// subpackets that start at 1 KiB and grow to 8 KiB, shrinking after an error; streaming with a
// ZCRCQ now and then for a full-duplex receiver, ZCRCW at the end of the window a buffer size
// allows, ZCRCW for each subpacket otherwise; ZRPOS, ZSKIP, ZCRC and resuming; cancels from
// both sides, and a receiver that never answers.
#include <memory>

#include "transfer/protocol_engine_test.h"
#include "transfer/zmodem_send.h"

namespace zarnok::testing {
namespace {

using zmodem::FrameEnd;

class ZmodemSendTest : public ProtocolEngineTest {
 protected:
  ZmodemReceiverPeer& Receiver() {
    peer_ = std::make_unique<ZmodemReceiverPeer>(sim.com1(), sim.clock());
    return *peer_;
  }
  void Send(std::vector<std::string> names) {
    RunEngine<ZmodemSend>([names](const TransferLink& link, TransferReport& r) {
      return std::make_unique<ZmodemSend>(link, r, names);
    });
  }
  int Count(FrameEnd end) const {
    return static_cast<int>(std::count(peer_->ends().begin(), peer_->ends().end(), end));
  }
  std::unique_ptr<ZmodemReceiverPeer> peer_;
};

TEST_F(ZmodemSendTest, ABatchGoesWithNamesLengthsAndTimesInSubpacketsThatGrow) {
  WriteDisk("a.bin", Bytes(300000, 1), 1600000000);
  WriteDisk("empty", "", 1500000000);
  WriteDisk("my file.txt", "hello", 1234567);
  ZmodemReceiverPeer& peer = Receiver();
  peer.start();
  Send({"B:a.bin", "B:empty", "B:my file.txt"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(peer.finished());
  ASSERT_EQ(peer.files().size(), 3u);
  EXPECT_TRUE(peer.files()[0].data == Bytes(300000, 1));
  EXPECT_EQ(peer.files()[0].offer.name, "a.bin");
  EXPECT_EQ(peer.files()[0].offer.length, 300000u);
  EXPECT_EQ(peer.files()[0].offer.modified, 1600000000);
  EXPECT_EQ(peer.files()[1].data, "");
  EXPECT_TRUE(peer.files()[1].whole);
  EXPECT_EQ(peer.files()[2].offer.name, "my file.txt");
  EXPECT_EQ(peer.files()[2].data, "hello");
  EXPECT_EQ(peer.dataForm(), zmodem::HeaderForm::Binary32);
  // 1 KiB at first, doubling after 16 good subpackets up to 8 KiB.
  const std::vector<std::size_t>& sizes = peer.sizes();
  ASSERT_GT(sizes.size(), 70u);
  EXPECT_EQ(sizes[0], 1024u);
  EXPECT_EQ(sizes[15], 1024u);
  EXPECT_EQ(sizes[16], 2048u);
  EXPECT_EQ(sizes[32], 4096u);
  EXPECT_EQ(sizes[48], 8192u);
  EXPECT_EQ(*std::max_element(sizes.begin(), sizes.end()), 8192u);
  // Streamed, with a ZCRCQ every 16th, ZCRCE at the end.
  EXPECT_EQ(peer.ends()[15], FrameEnd::ZCRCQ);
  EXPECT_EQ(peer.ends()[14], FrameEnd::ZCRCG);
  EXPECT_EQ(Count(FrameEnd::ZCRCW), 0);
  EXPECT_EQ(Count(FrameEnd::ZCRCE), 2);  // the two files with data
  EXPECT_EQ(Written().substr(Written().size() - 2), "OO");
}

TEST_F(ZmodemSendTest, TheWindowOfABufferSizeAndAReceiverThatCannotOverlapAreKept) {
  WriteDisk("w.bin", Bytes(50000, 3));
  ZmodemReceiverPeer& peer = Receiver();
  peer.start(zmodem::kCanFullDuplex | zmodem::kCanOverlapIo, 4096);
  Send({"B:w.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_TRUE(peer.files()[0].data == Bytes(50000, 3));
  EXPECT_EQ(peer.dataForm(), zmodem::HeaderForm::Binary16);  // no CRC-32 offered
  // No more than 4096 bytes unanswered: ZCRCW every four 1 KiB subpackets.
  std::size_t since = 0;
  for (std::size_t i = 0; i < peer.sizes().size(); ++i) {
    since += peer.sizes()[i];
    EXPECT_LE(since, 4096u) << i;
    if (peer.ends()[i] == FrameEnd::ZCRCW) since = 0;
  }
  EXPECT_GT(Count(FrameEnd::ZCRCW), 10);
}

TEST_F(ZmodemSendTest, AReceiverWithoutFullDuplexAnswersEverySubpacket) {
  WriteDisk("h.bin", Bytes(5000, 4));
  ZmodemReceiverPeer& peer = Receiver();
  peer.start(zmodem::kCanCrc32);
  Send({"B:h.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_TRUE(peer.files()[0].data == Bytes(5000, 4));
  EXPECT_EQ(Count(FrameEnd::ZCRCW), 4);
  EXPECT_EQ(Count(FrameEnd::ZCRCE), 1);
}

TEST_F(ZmodemSendTest, ZrposGoesBackAndTheSubpacketsShrink) {
  WriteDisk("r.bin", Bytes(200000, 5));
  ZmodemReceiverPeer& peer = Receiver();
  peer.spoilSubpacket(50);
  peer.start();
  Send({"B:r.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_TRUE(peer.files()[0].data == Bytes(200000, 5));
  EXPECT_EQ(peer.repositions(), 2);  // the start and the damage
  // 8 KiB before the error (16 of 1, 2 and 4 KiB first), 4 KiB after it.
  EXPECT_EQ(peer.sizes()[48], 8192u);
  EXPECT_EQ(peer.sizes()[49], 4096u);
}

TEST_F(ZmodemSendTest, ResumeSkipAndTheCrcOfTheBeginning) {
  const std::string a = Bytes(20000, 6);
  WriteDisk("a.bin", a);
  WriteDisk("b.bin", "skip me");
  WriteDisk("c.bin", "see");
  ZmodemReceiverPeer& peer = Receiver();
  peer.resumeAt("a.bin", 12000);
  peer.askCrc("a.bin", 12000);
  peer.skip("b.bin");
  peer.start();
  Send({"B:a.bin", "B:b.bin", "B:c.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  ASSERT_EQ(peer.files().size(), 2u);
  EXPECT_TRUE(peer.files()[0].data.substr(12000) == a.substr(12000));
  EXPECT_EQ(peer.crcAnswers(), std::vector<std::uint32_t>{Crc32(std::string_view(a).substr(0, 12000))});
  EXPECT_EQ(peer.files()[1].data, "see");
  ASSERT_EQ(outcome.files.size(), 3u);
  EXPECT_EQ(outcome.files[0].bytes, 8000u);  // only the rest went
  EXPECT_EQ(outcome.files[1].kind, FileResult::Kind::Skipped);
  EXPECT_EQ(report.begun.front(), "B:a.bin@12000");
}

TEST_F(ZmodemSendTest, TheReceiversCancelEndsTheBatch) {
  WriteDisk("c.bin", Bytes(100000, 7));
  ZmodemReceiverPeer& peer = Receiver();
  peer.cancelAfter(10);
  peer.start();
  Send({"B:c.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByRemote);
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].kind, FileResult::Kind::Failed);
}

TEST_F(ZmodemSendTest, AltTSendsTheCancelSequence) {
  WriteDisk("c.bin", Bytes(100000, 7));
  ZmodemReceiverPeer& peer = Receiver();
  peer.start(zmodem::kCanCrc32);  // every subpacket waits for its answer: slow enough to stop
  sim.press("Alt-T", Millis(40));
  Send({"B:c.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByUser);
  EXPECT_TRUE(EndsWithCancel());
  EXPECT_TRUE(peer.cancelled());
}

TEST_F(ZmodemSendTest, NoReceiverIsAskedAgainEveryTenSecondsForAMinute) {
  WriteDisk("n.bin", "x");
  Send({"B:n.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason, "no receiver answered");
  EXPECT_EQ(ended_at, Seconds(60.5));  // and half a second to let what was on its way go by
  const std::string zrqinit = zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZRQINIT, 0));
  std::size_t n = 0;
  for (std::size_t at = Written().find(zrqinit); at != std::string::npos; at = Written().find(zrqinit, at + 1)) ++n;
  EXPECT_EQ(n, 6u);
}

TEST_F(ZmodemSendTest, AFileThatCannotBeReadIsReportedAndTheBatchGoesOn) {
  WriteDisk("ok.bin", "fine");
  ZmodemReceiverPeer& peer = Receiver();
  peer.start();
  sim.faults().failNext("file.open", err::kDiskMediaError, "bad.bin", 2);
  WriteDisk("bad.bin", "never");
  Send({"B:bad.bin", "B:ok.bin"});
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  ASSERT_EQ(outcome.files.size(), 2u);
  EXPECT_EQ(outcome.files[0].kind, FileResult::Kind::Failed);
  ASSERT_EQ(peer.files().size(), 1u);
  EXPECT_EQ(peer.files()[0].data, "fine");
}

}  // namespace
}  // namespace zarnok::testing
