// The ZMODEM receive from a sender on the simulated line: batches with their names, lengths and
// times, every header form and frame end, damage answered by ZRPOS at the last good offset,
// the names made safe, files that are there already (resumed only when the sender confirms
// they begin its file, otherwise kept beside a free name), cancels from both sides, a sender
// that goes silent, and a full disk.
#include <memory>

#include "transfer/protocol_engine_test.h"
#include "transfer/zmodem_receive.h"

namespace zarnok::testing {
namespace {

// Sender() installs the peer, the test sets its faults and timing, and Receive() comes last
// because it runs the transfer that the later checks look at. Scheduled keys and injected faults
// must therefore be in place before Receive() is called.
class ZmodemReceiveTest : public ProtocolEngineTest {
 protected:
  // The fixture owns the peer, so the returned reference holds until the next call of Sender(),
  // which destroys the earlier peer.
  ZmodemSenderPeer& Sender(std::vector<PeerFile> files) {
    peer_ = std::make_unique<ZmodemSenderPeer>(sim.com1(), sim.clock(), std::move(files));
    return *peer_;
  }
  // The drive "B:" given here comes back in front of the names in outcome.files. After an error,
  // after_error gets the engine itself, so a test can abandon it or run it again.
  void Receive(std::function<void(ZmodemReceive&)> after_error = nullptr) {
    RunEngine<ZmodemReceive>(
        [](const TransferLink& link, TransferReport& r) { return std::make_unique<ZmodemReceive>(link, r, "B:"); },
        std::move(after_error));
  }
  std::unique_ptr<ZmodemSenderPeer> peer_;
};

// A 0 in query_every or wait_every means that frame end is not asked for. The text in what becomes
// the test's name, so it must be unique and hold only letters, digits or underscores.
struct BatchCase {
  const char* what;
  std::size_t block;
  int query_every;
  int wait_every;
  bool crc16;
};

class ZmodemReceiveBatchTest : public ZmodemReceiveTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ZmodemReceiveBatchTest, ABatchArrivesWithItsNamesLengthsAndTimes) {
  const BatchCase c = GetParam();
  // The lengths cover the edges of splitting: no data at all, 40000 bytes, which no block size
  // here divides evenly, and 8192, which all of them do.
  const std::vector<PeerFile> files = {
      {"empty", "", 1500000000}, {"my file.tar.gz", Bytes(40000, 2), 1600000000}, {"x", Bytes(8192, 3), 1234567}};
  ZmodemSenderPeer& peer = Sender(files);
  peer.setBlock(c.block);
  peer.setQueryEvery(c.query_every);
  peer.setWaitEvery(c.wait_every);
  if (c.crc16) peer.useCrc16();
  peer.start();
  Receive();
  ASSERT_TRUE(ended);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(peer.finished());
  for (const PeerFile& f : files) {
    EXPECT_TRUE(ReadDisk(f.name) == f.data) << f.name;
    EXPECT_EQ(ModifiedOf(f.name), f.modified) << f.name;
  }
  ASSERT_EQ(outcome.files.size(), 3u);
  EXPECT_EQ(outcome.files[1].name, "B:my file.tar.gz");
  EXPECT_EQ(outcome.files[1].bytes, 40000u);
  // One request for offset 0 per file, the empty one included; a fourth entry would mean that
  // something was sent again.
  EXPECT_EQ(peer.positionsAsked(), (std::vector<std::uint32_t>{0, 0, 0}));  // nothing asked twice
  // Every ZCRCQ and ZCRCW was answered with a ZACK.
  int answers = 0;
  for (const std::size_t size : {40000u, 8192u}) {
    // Rounds up, so a short last subpacket counts: 40000 bytes in blocks of 8192 make 5.
    const int subpackets = static_cast<int>((size + c.block - 1) / c.block);
    // The last subpacket is left out because it ends the file's data whatever its number. With
    // blocks of 8192 and a query every 3, 40000 bytes give (5 - 1) / 3 = 1 answer and 8192 bytes
    // give none.
    if (c.query_every > 0) answers += (subpackets - 1) / c.query_every;
    // With blocks of 512 and a wait every 4, the files have 79 and 16 subpackets, so 78 / 4 = 19
    // and 15 / 4 = 3 make 22 answers.
    if (c.wait_every > 0) answers += (subpackets - 1) / c.wait_every;
  }
  EXPECT_EQ(peer.acks(), answers);
}

INSTANTIATE_TEST_SUITE_P(FrameKinds, ZmodemReceiveBatchTest,
                         ::testing::Values(BatchCase{"streamed", 1024, 0, 0, false},
                                           BatchCase{"ZCRCQ", 8192, 3, 0, false},
                                           BatchCase{"ZCRCW", 512, 0, 4, true}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZmodemReceiveTest, DamageIsAnsweredWithZrposAtTheLastGoodOffsetAndNothingDamagedIsKept) {
  const std::string data = Bytes(20 * 1024, 5);
  ZmodemSenderPeer& peer = Sender({{"data.bin", data, 0}});
  peer.spoilSubpacket(4);   // bytes 3072-4095
  // The file has only 20 subpackets of 1 KiB, so number 30 is reached only because the peer's
  // count runs on through what is sent again.
  peer.spoilSubpacket(30);  // in the second stream
  peer.start();
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
  EXPECT_TRUE(ReadDisk("data.bin") == data);
  // The start and two damaged subpackets make at least three requests. Only the first two offsets
  // are checked, the second being the end of three good subpackets, 3 * 1024 = 3072.
  ASSERT_GE(peer.positionsAsked().size(), 3u);
  EXPECT_EQ(peer.positionsAsked()[0], 0u);
  EXPECT_EQ(peer.positionsAsked()[1], 3072u);
}

TEST_F(ZmodemReceiveTest, OfferedNamesAreMadeSafe) {
  // The three names try a path that climbs out of the folder, an absolute path with an escape
  // character, and a name with nothing usable in it. Only the last path component stays, the
  // escape becomes "_", and ".." becomes UNNAMED.
  ZmodemSenderPeer& peer = Sender({{"../../etc/passwd", "a", 0}, {"/tmp/x\x1b[1m.txt", "b", 0}, {"..", "c", 0}});
  peer.start();
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_EQ(ReadDisk("passwd"), "a");
  EXPECT_EQ(ReadDisk("x_[1m.txt"), "b");
  EXPECT_EQ(ReadDisk("UNNAMED"), "c");
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder().parent_path() / "passwd"));
}

struct ExistingCase {
  const char* what;
  std::size_t local_size;
  bool same_start;
  bool resumed;
  const char* new_name;  // where the offer goes
};

class ZmodemReceiveExistingTest : public ZmodemReceiveTest, public ::testing::WithParamInterface<ExistingCase> {};

TEST_P(ZmodemReceiveExistingTest, AnExistingFileIsResumedOnlyWhenItIsTheBeginningOfTheOffer) {
  const ExistingCase c = GetParam();
  const std::string data = Bytes(30000, 7);
  // Appending "more" lets one expression make every matching file: 12345 bytes are a true
  // beginning, 30000 the whole offer, and 30004 the offer with four bytes after it. The other seed
  // gives a file of the same size with different contents.
  std::string local = c.same_start ? (data + "more").substr(0, c.local_size) : Bytes(c.local_size, 9);
  WriteDisk("f.bin", local);
  ZmodemSenderPeer& peer = Sender({{"f.bin", data, 0}});
  peer.start();
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  // Holds for both outcomes: a resumed file must be complete after the old part and the new are
  // joined, and a kept one must have the whole offer beside it.
  EXPECT_TRUE(ReadDisk(c.new_name) == data);
  if (c.resumed) {
    // The single request is for the local length, so a 12345-byte beginning leaves 30000 - 12345 =
    // 17655 bytes to come. An empty local file also counts as resumed, but there is nothing to
    // compare, so no CRC is asked.
    EXPECT_EQ(peer.positionsAsked(), std::vector<std::uint32_t>{static_cast<std::uint32_t>(c.local_size)});
    EXPECT_EQ(peer.crcAsked().size(), c.local_size == 0 ? 0u : 1u);
    EXPECT_EQ(outcome.files.at(0).bytes, data.size() - c.local_size);  // only the rest came
  } else {
    EXPECT_TRUE(ReadDisk("f.bin") == local) << "the older file is kept as it was";
    EXPECT_EQ(peer.positionsAsked(), std::vector<std::uint32_t>{0});
    ASSERT_FALSE(report.notes.empty());
    EXPECT_EQ(report.notes.back(), "An older f.bin is kept; this one is f.bin.1");
  }
}

// ShorterButDifferent has a length that would allow resuming, so only the comparison of contents
// can turn it down. AsLong is the boundary: an equal file has nothing left to fetch and is still
// kept beside a new copy.
INSTANTIATE_TEST_SUITE_P(Files, ZmodemReceiveExistingTest,
                         ::testing::Values(ExistingCase{"Prefix", 12345, true, true, "f.bin"},
                                           ExistingCase{"Empty", 0, true, true, "f.bin"},
                                           ExistingCase{"ShorterButDifferent", 12345, false, false, "f.bin.1"},
                                           ExistingCase{"AsLong", 30000, true, false, "f.bin.1"},
                                           ExistingCase{"Longer", 30004, true, false, "f.bin.1"}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(ZmodemReceiveTest, AFolderInTheWayGetsAFreeName) {
  std::filesystem::create_directory(sim.diskFolder() / "f.bin");
  Sender({{"f.bin", "data", 0}}).start();
  Receive();
  EXPECT_EQ(ReadDisk("f.bin.1"), "data");
}

TEST_F(ZmodemReceiveTest, FiveCanFromTheSenderEndTheReceiveAndKeepThePart) {
  ZmodemSenderPeer& peer = Sender({{"part.bin", Bytes(10000), 0}});
  peer.cancelAtSubpacket(4);
  peer.start();
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByRemote);
  // The cancel comes in place of the fourth subpacket, so the three before it, 3072 bytes, stay on
  // the disk although the file is reported as failed.
  EXPECT_EQ(ReadDisk("part.bin"), Bytes(10000).substr(0, 3072));
  ASSERT_EQ(outcome.files.size(), 1u);
  EXPECT_EQ(outcome.files[0].kind, FileResult::Kind::Failed);
}

TEST_F(ZmodemReceiveTest, AltRSendsTheCancelSequence) {
  ZmodemSenderPeer& peer = Sender({{"a.bin", Bytes(100000), 0}});
  peer.setWaitEvery(2);  // slow enough to be stopped in the middle
  peer.start();
  // The key is scheduled before Receive() starts, to arrive while the data is still coming.
  sim.press("Alt-R", Millis(30));
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::CancelledByUser);
  EXPECT_TRUE(EndsWithCancel());
  EXPECT_TRUE(peer.cancelled());
  EXPECT_LT(ReadDisk("a.bin").size(), 100000u);
  // Where the stop falls depends on timing, so whatever length was written is compared with the
  // same length of the original.
  EXPECT_TRUE(ReadDisk("a.bin") == Bytes(100000).substr(0, ReadDisk("a.bin").size()));
}

TEST_F(ZmodemReceiveTest, ASilentSenderIsAskedEveryTenSecondsAndGivenUpAfterAMinute) {
  ZmodemSenderPeer& peer = Sender({{"a.bin", "x", 0}});
  peer.goSilent();
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Failed);
  EXPECT_EQ(outcome.reason, "no answer from the sender");
  const std::string zrinit = zmodem::HexHeader(zmodem::Header::WithFlags(zmodem::Frame::ZRINIT, 0x23));
  std::size_t n = 0;
  // Moving on by one character after each match finds every repeat. Six requests ten seconds apart
  // fill the minute before the receive gives up.
  for (std::size_t at = Written().find(zrinit); at != std::string::npos; at = Written().find(zrinit, at + 1)) ++n;
  EXPECT_EQ(n, 6u);
  EXPECT_EQ(ended_at, Seconds(60.5));  // and half a second to let what was on its way go by
  EXPECT_TRUE(EndsWithCancel());
}

TEST_F(ZmodemReceiveTest, AFullDiskLeavesTheReceiveWithItsErrorAndThePartStays) {
  ZmodemSenderPeer& peer = Sender({{"big.bin", Bytes(10000), 0}});
  peer.start();
  // Three writes go through before the one that fails, which is why exactly 3 * 1024 bytes are
  // found on the disk below.
  sim.faults().failNext("file.put", err::kDiskFull, "big.bin", 1, 3);
  TransferOutcome abandoned;
  Receive([&](ZmodemReceive& r) { abandoned = r.abandon(); });
  EXPECT_EQ(error, err::kDiskFull);
  EXPECT_TRUE(EndsWithCancel());
  EXPECT_EQ(ReadDisk("big.bin"), Bytes(10000).substr(0, 3072));
  ASSERT_EQ(abandoned.files.size(), 1u);
  EXPECT_EQ(abandoned.files[0].kind, FileResult::Kind::Failed);
  // Channel 2 is shared with the text capture, so an abandoned receive must not leave its file
  // open there.
  EXPECT_FALSE(sim.platform().channels.isOpen(2));
}

TEST_F(ZmodemReceiveTest, AfterALineFaultTheReceiveGoesOnFromTheLastGoodByte) {
  const std::string data = Bytes(10000, 4);
  ZmodemSenderPeer& peer = Sender({{"go.bin", data, 0}});
  peer.start();
  sim.faults().failNext("serial.read", err::kDeviceIoError, "", 1, 5);
  // Running the same engine again must carry on with the open file and its offset; error still
  // holds the fault that interrupted the first run.
  Receive([&](ZmodemReceive& r) { outcome = r.run(); });
  EXPECT_EQ(error, err::kDeviceIoError);
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  EXPECT_TRUE(ReadDisk("go.bin") == data);
}

TEST_F(ZmodemReceiveTest, CommandsFromTheRemoteAreNeverRun) {
  // A ZCOMMAND frame as a hostile sender would send it.
  zmodem::ZdleEncoder encoder;
  std::string frame;
  zmodem::AppendBinaryHeader(frame, zmodem::Header::At(zmodem::Frame::ZCOMMAND, 0), false, encoder);
  // The explicit length of 28 keeps the closing NUL in the data; without it the string would end
  // before that byte.
  zmodem::AppendSubpacket(frame, std::string("!touch /tmp/zarnok-was-here\0", 28), zmodem::FrameEnd::ZCRCW, false, encoder);
  sim.com1().send(frame, Millis(5));
  // No peer is used here, so this ZFIN is what ends the session and lets the receive complete.
  sim.com1().send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZFIN, 0)), Millis(50));
  Receive();
  EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed);
  // The command is answered, not ignored: the sender gets a ZCOMPL that carries 1.
  EXPECT_NE(Written().find(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZCOMPL, 1))), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("/tmp/zarnok-was-here"));
}

}  // namespace
}  // namespace zarnok::testing
