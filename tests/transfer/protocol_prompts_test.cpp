// ZMODEM, YMODEM, YMODEM-G, XMODEM-CRC and XMODEM-1K at the file prompts of the whole program:
// the options after "=", the drive of a batch receive and the pattern of a batch send, the
// checks of the line settings, auto-download from a sender's start in received text, the
// transmit prompt a receiver's ZRINIT opens, row 25 and the lines at the end, the cancel keys,
// a full disk, a running capture that lends its channel, and lines that would change the data.
#include <memory>

#include "transfer/protocol_peers.h"
#include "transfer/transfer_test.h"

namespace zarnok::testing {
namespace {

// Runs file transfers through the program's own prompts against a simulated far end on com1, and
// judges them by what is left on the disk, on the screen, on the line and in the settings. A
// transfer test prepares files and settings, puts a peer on the line, then either types a
// specification or lets the peer speak first, and runs the simulated clock. The peer has to exist
// before the program starts asking, because it answers bytes as they arrive. The fixture owns the
// ZMODEM peers for the length of the test; the XMODEM and YMODEM ones are locals of their tests.
class ProtocolPromptsTest : public TransferTest {
 protected:
  // A second call destroys the peer the first one returned, so the reference is good only until
  // the next call or the end of the test.
  ZmodemSenderPeer& ZSender(std::vector<PeerFile> files, Nanos delay = Millis(2)) {
    zsender_ = std::make_unique<ZmodemSenderPeer>(sim.com1(), sim.clock(), std::move(files), delay);
    return *zsender_;
  }
  ZmodemReceiverPeer& ZReceiver() {
    zreceiver_ = std::make_unique<ZmodemReceiverPeer>(sim.com1(), sim.clock());
    return *zreceiver_;
  }
  // Repeatable binary contents. Since 131 is odd, each run of 256 bytes holds every byte value
  // once, control characters included, so escaping is exercised. The i >> 8 term shifts each run
  // by one (with seed 1, byte 0 is 7 and byte 256 is 8), so a lost, repeated or swapped block
  // shows up in the comparison.
  static std::string Data(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return s;
  }
  std::unique_ptr<ZmodemSenderPeer> zsender_;
  std::unique_ptr<ZmodemReceiverPeer> zreceiver_;
};

TEST_F(ProtocolPromptsTest, EqualsZAtTheReceivePromptTakesABatchIntoTheDrive) {
  // start() is not called: the peer keeps quiet until the program's ZRINIT reaches it, and that
  // makes it offer the first file. The second file is longer than 65535 bytes, so its end position
  // needs more than 16 bits.
  ZmodemSenderPeer& peer = ZSender({{"report.txt", Data(5000, 1), 1600000000}, {"pic.gif", Data(70000, 2), 0}});
  Answer("Alt-R", "=z");
  EXPECT_TRUE(peer.finished()) << Screen();
  // Comparing inside EXPECT_TRUE keeps thousands of binary bytes out of the failure message.
  EXPECT_TRUE(ReadDiskFile("report.txt") == Data(5000, 1));
  EXPECT_TRUE(ReadDiskFile("pic.gif") == Data(70000, 2));
  EXPECT_TRUE(ShowsLine("===RECEIVE WITH ZMODEM===")) << Screen();
  EXPECT_TRUE(ScreenHas("===RECEIVED B:report.txt  5000 bytes")) << Screen();
  EXPECT_TRUE(ShowsLine("===ZMODEM: 2 FILES RECEIVED===")) << Screen();
  EXPECT_EQ(st().ReceiveMode, "");
  // The receive uses the capture's channel, so the channel must be closed and the mode empty again
  // once the batch is over.
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_EQ(Row(25).substr(1, 16), "Fn-E=Cont. Print");
}

TEST_F(ProtocolPromptsTest, Row25ShowsTheFileWhileItComes) {
  // A line with 50 ms each way, every subpacket waiting for its answer: the file takes seconds.
  ZmodemSenderPeer& peer = ZSender({{"slow.bin", Data(20000, 3), 0}}, Millis(50));
  // 20000 bytes make 20 subpackets of up to 1024, and all but the last wait for a ZACK. At about
  // 100 ms a round trip that is some 1.9 seconds, so the look at 800 ms falls in the middle of the
  // file.
  peer.setWaitEvery(1);
  // Pressed key by key because Answer would carry the transfer through to its end.
  sim.press("Alt-R");
  sim.type("a:=z");
  sim.press("Enter");
  sim.runFor(Millis(800));
  EXPECT_NE(Row(25).find("ZMODEM  A:slow.bin"), std::string::npos) << Screen();
  EXPECT_NE(Row(25).find("/20000"), std::string::npos) << Row(25);
  EXPECT_NE(Row(25).find(" cps"), std::string::npos) << Row(25);
  Run();
  EXPECT_TRUE(peer.finished());
}

TEST_F(ProtocolPromptsTest, ASendersStartInReceivedTextStartsTheReceiveUnseen) {
  ZmodemSenderPeer& peer = ZSender({{"auto.dat", Data(3000, 4), 0}});
  sim.com1().send("Starting zmodem transfer.\r\n");
  peer.start();  // "**" ZDLE "B00..." as sz sends it after its own text
  Run();
  EXPECT_TRUE(peer.finished()) << Screen();
  EXPECT_TRUE(ReadDiskFile("auto.dat") == Data(3000, 4));
  EXPECT_TRUE(ScreenHas("Starting zmodem transfer.")) << Screen();
  // ZRQINIT is recognised only after its first characters have come in, so these checks prove that
  // the beginning of the header was held back from the screen too.
  EXPECT_FALSE(ScreenHas("B00000000")) << Screen();
  EXPECT_FALSE(ScreenHas("**")) << Screen();
  EXPECT_TRUE(ShowsLine("===ZMODEM: 1 FILE RECEIVED===")) << Screen();
}

TEST_F(ProtocolPromptsTest, WithoutAutoDownloadTheStartIsOnlyText) {
  st().AutoZmodemOn = false;
  ZmodemSenderPeer& peer = ZSender({{"auto.dat", "x", 0}});
  peer.start();
  Run();
  EXPECT_FALSE(peer.finished());
  // In hex, ZRQINIT is type 00, four zero data bytes and a CRC that is also zero, hence the row of
  // zeros after the B.
  EXPECT_TRUE(ScreenHas("B00000000000000")) << Screen();
  EXPECT_FALSE(DiskFileExists("auto.dat"));
}

TEST_F(ProtocolPromptsTest, NothingOfAnAutoDownloadReachesARunningCapture) {
  Answer("Alt-R", "log.txt");
  ASSERT_TRUE(st().CaptureActive);
  sim.com1().send("before\r\n");
  Run();
  ZmodemSenderPeer& peer = ZSender({{"inside.bin", Data(2000, 5), 0}});
  peer.start();
  Run();
  EXPECT_TRUE(peer.finished()) << Screen();
  // Only text arriving after the transfer can show that the capture got its channel back and goes
  // on writing.
  sim.com1().send("after\r\n");
  Run();
  Press("Alt-R");  // ends the capture
  const std::string log = ReadDiskFile("LOG.TXT");
  EXPECT_NE(log.find("before"), std::string::npos) << log;
  EXPECT_NE(log.find("after"), std::string::npos) << log;
  EXPECT_EQ(log.find("B00"), std::string::npos) << log;
  // The name travels as plain text in the ZFILE information, so it would be found here if the
  // protocol's bytes leaked into the log.
  EXPECT_EQ(log.find("inside"), std::string::npos) << log;
  EXPECT_TRUE(ReadDiskFile("inside.bin") == Data(2000, 5));
}

TEST_F(ProtocolPromptsTest, AReceiversZrinitOpensTheTransmitPromptWithEqualsZ) {
  WriteDiskFile("up.bin", Data(9000, 6));
  ZmodemReceiverPeer& peer = ZReceiver();
  peer.start();  // rz's ZRINIT arrives in the terminal
  Run();
  EXPECT_TRUE(ShowsLine("===TRANSMIT A FILE===")) << Screen();
  const int row = RowShowing("   specification:=Z");
  ASSERT_GT(row, 0) << Screen();
  // The prompt text is 17 characters long, so the first free column, counted from 1, is 18.
  EXPECT_EQ(sim.screen().col(), 18);  // the cursor in front of "=Z"
  sim.type("up.bin");
  Run();
  EXPECT_EQ(Row(row), "   specification:up.bin=Z") << Screen();
  // Deletes and retypes the last letter, so the name ends up the same while editing in front of
  // the "=Z" is tried.
  sim.press("Backspace");
  sim.type("n");
  Press("Enter");
  EXPECT_TRUE(peer.finished()) << Screen();
  // ASSERT rather than EXPECT, because the next lines index the list and must not run when it is
  // empty.
  ASSERT_EQ(peer.files().size(), 1u);
  EXPECT_EQ(peer.files()[0].offer.name, "up.bin");
  EXPECT_TRUE(peer.files()[0].data == Data(9000, 6));
  EXPECT_EQ(st().LastTransmitSpec, "B:UP.BIN=Z");
  EXPECT_TRUE(ShowsLine("===ZMODEM: 1 FILE SENT===")) << Screen();
}

TEST_F(ProtocolPromptsTest, APatternSendsEveryMatchingFileInOneBatch) {
  WriteDiskFile("a.txt", "first");
  WriteDiskFile("b.txt", "second");
  WriteDiskFile("c.doc", "not this");
  ZmodemReceiverPeer& peer = ZReceiver();
  peer.start();
  Run();
  Press("Enter");  // the offer is turned down
  EXPECT_TRUE(ShowsLine("===CANCELLED===")) << Screen();
  // The receiver asks again a few seconds later: no second offer for a while.
  sim.screen().clear();
  sim.com1().send(zmodem::HexHeader(zmodem::Header::WithFlags(zmodem::Frame::ZRINIT, 0x23)));
  Run();
  // Means something only because the screen was cleared: the prompt turned down earlier would
  // still match.
  EXPECT_FALSE(ShowsLine("===TRANSMIT A FILE===")) << Screen();
  // The quiet time holds back only the automatic offer; a transmit asked for by key goes ahead
  // with the same peer.
  Answer("Alt-T", "b:*.txt=z");
  EXPECT_TRUE(peer.finished()) << Screen();
  ASSERT_EQ(peer.files().size(), 2u);
  EXPECT_EQ(peer.files()[0].offer.name, "a.txt");
  EXPECT_EQ(peer.files()[1].offer.name, "b.txt");
  EXPECT_TRUE(ShowsLine("===ZMODEM: 2 FILES SENT===")) << Screen();
}

TEST_F(ProtocolPromptsTest, APatternThatMatchesNothingIsReportedAndThePromptComesBack) {
  Answer("Alt-T", "*.none=z");
  EXPECT_TRUE(ShowsLine("*** File(s) not found. Try again.")) << Screen();
  EXPECT_GT(RowShowing("   specification:"), 0) << Screen();
  // An empty answer leaves the prompt, which shows that the repeated prompt is live and not just
  // text on the screen.
  Press("Enter");
  EXPECT_TRUE(ShowsLine("===CANCELLED===")) << Screen();
}

// Each parameter is a direction letter, r or t, followed by the option as it is typed at the
// prompt.
class ProtocolDataBitsTest : public ProtocolPromptsTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ProtocolDataBitsTest, EveryProtocolNeedsEightDataBits) {
  st().DataBits = "7";
  WriteDiskFile("IN.BIN", "x");
  // For "r=z" the r picks Alt-R and the rest is appended, giving "in.bin=z". No peer is on the
  // line, as the refusal has to come before any protocol starts.
  Answer(GetParam()[0] == 'r' ? "Alt-R" : "Alt-T", std::string("in.bin") + (GetParam() + 1));
  EXPECT_TRUE(ShowsLine("*** You must communicate at 8 DATA BITS for binary or XMODEM ***")) << Screen();
  EXPECT_EQ(st().ReceiveMode, "");  // nothing started
  EXPECT_EQ(st().TransmitMode, "");
}

// Five options in both directions; a new protocol letter needs an entry for r and one for t.
INSTANTIATE_TEST_SUITE_P(Options, ProtocolDataBitsTest,
                         ::testing::Values("r=z", "r=y", "r=g", "r=c", "r=k", "t=z", "t=y", "t=g", "t=c", "t=k"));

TEST_F(ProtocolPromptsTest, StrippingIsTurnedOffAsForXmodem) {
  st().StripPairCount = 1;
  ZSender({{"s.bin", "abc", 0}});
  Answer("Alt-R", "=z");
  EXPECT_TRUE(ShowsLine("*** Stripping disabled for XMODEM ***")) << Screen();
  EXPECT_EQ(st().StripPairCount, 0);
  EXPECT_EQ(ReadDiskFile("s.bin"), "abc");
}

TEST_F(ProtocolPromptsTest, AltRCancelsTheReceiveAndThePartStays) {
  ZmodemSenderPeer& peer = ZSender({{"big.bin", Data(200000, 7), 0}});
  // 200000 bytes make 196 subpackets, and waiting after each but the last, along with the lowered
  // line rate, keeps the transfer going when the second Alt-R comes.
  peer.setWaitEvery(1);
  sim.com1().setTransmitRate(2000);
  sim.press("Alt-R");
  sim.type("=z");
  sim.press("Enter");
  sim.press("Alt-R", Millis(300));
  Run();
  EXPECT_TRUE(peer.cancelled());
  EXPECT_NE(Written().find(std::string(8, '\x18') + std::string(8, '\b')), std::string::npos);
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  const std::string part = ReadDiskFile("big.bin");
  EXPECT_LT(part.size(), 200000u);
  // How much arrived depends on timing, so the part is compared with the same length of the
  // original: it must be an unbroken beginning of the file.
  EXPECT_TRUE(part == Data(200000, 7).substr(0, part.size()));
}

TEST_F(ProtocolPromptsTest, AFullDiskCancelsTheReceiveWithItsMessageAndThePartStays) {
  ZSender({{"full.bin", Data(30000, 8), 0}});
  // The last argument lets four writes through before the failure. With subpackets of 1024 bytes
  // that leaves 4 * 1024 = 4096 bytes, the length compared below.
  sim.faults().failNext("file.put", err::kDiskFull, "full.bin", 1, 4);
  Answer("Alt-R", "=z");
  EXPECT_TRUE(ShowsLine("*** DISK IS FULL")) << Screen();
  EXPECT_NE(Written().find(std::string(8, '\x18')), std::string::npos);
  EXPECT_TRUE(ReadDiskFile("full.bin") == Data(30000, 8).substr(0, 4096));
  EXPECT_EQ(st().ReceiveMode, "");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
}

// A named receive fills NAME.part: a full disk leaves NAME as it was.
TEST_F(ProtocolPromptsTest, AFullDiskInAnXmodem1kReceiveLeavesTheOldFileAndThePart) {
  WriteDiskFile("K.BIN", "an older file of that name");
  // The name stays empty because XMODEM sends no block 0; the file is named at the prompt alone.
  XymodemSenderPeer sender(sim.com1(), sim.clock(), {{"", Data(8000, 11), 0}}, false);
  sim.faults().failNext("file.put", err::kDiskFull, "K.BIN.part", 1, 2);
  Answer("Alt-R", "k.bin=k");
  EXPECT_TRUE(ShowsLine("*** DISK IS FULL")) << Screen();
  EXPECT_TRUE(ShowsLine("***The blocks received so far are kept in B:K.BIN.part")) << Screen();
  EXPECT_TRUE(sender.cancelled());
  EXPECT_EQ(ReadDiskFile("K.BIN"), "an older file of that name");
  // Two blocks of 1024 bytes were written before the third write failed.
  EXPECT_TRUE(ReadDiskFile("K.BIN.part") == Data(8000, 11).substr(0, 2048));
  EXPECT_EQ(st().ReceiveMode, "");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
}

TEST_F(ProtocolPromptsTest, YmodemAndXmodem1kThroughThePrompts) {
  XymodemSenderPeer sender(sim.com1(), sim.clock(), {{"y.dat", Data(2500, 9), 1650000000}}, true);
  Answer("Alt-R", "=y");
  EXPECT_TRUE(sender.finished()) << Screen();
  // The data goes out in blocks adding up to 2560 bytes, 60 of them padding. The exact match shows
  // that the file was cut to the size given in block 0.
  EXPECT_TRUE(ReadDiskFile("y.dat") == Data(2500, 9));
  EXPECT_TRUE(ShowsLine("===YMODEM: 1 FILE RECEIVED===")) << Screen();
}

TEST_F(ProtocolPromptsTest, Xmodem1kSendsTheNamedFile) {
  WriteDiskFile("K.BIN", Data(2900, 10));
  XymodemReceiverPeer receiver(sim.com1(), sim.clock(), false, 'C');
  receiver.begin();
  Answer("Alt-T", "k.bin=k");
  EXPECT_TRUE(receiver.finished()) << Screen();
  ASSERT_EQ(receiver.files().size(), 1u);
  // XMODEM carries no file length, so the receiver keeps the padding: 2 * 1024 + 7 * 128 = 2944
  // bytes arrive for 2900, and only the first 2900 can be compared.
  EXPECT_TRUE(receiver.files()[0].data.substr(0, 2900) == Data(2900, 10));
  // 852 bytes after two long blocks: seven short ones.
  EXPECT_EQ(receiver.blockSizes(), (std::vector<std::size_t>{1024, 1024, 128, 128, 128, 128, 128, 128, 128}));
  EXPECT_TRUE(ShowsLine("===XMODEM-1K: 1 FILE SENT===")) << Screen();
}

}  // namespace
}  // namespace zarnok::testing
