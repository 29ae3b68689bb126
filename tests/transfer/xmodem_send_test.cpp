// Sending a file with XMODEM to a receiver on the simulated line: the blocks and their fill,
// the end marker, re-sends, the limits, the cancels, answers with line ends, lost and doubled
// answers, and errors on the way.
#include <memory>

#include "transfer/transfer_test.h"
#include "transfer/xmodem_block.h"
#include "transfer/xmodem_peers.h"

namespace zarnok::testing {
namespace {

const std::string kModemCommand = "\x0E" "T 0\r";

class XmodemSendTest : public TransferTest {
 protected:
  ReceiverPeer& Receiver() {
    peer_.reset();  // the one before lets go of the line first
    peer_ = std::make_unique<ReceiverPeer>(sim.com1(), sim.clock());
    return *peer_;
  }
  void AskToSend(const std::string& data) {
    WriteDiskFile("OUT.BIN", data);
    sim.press("Alt-T");
    sim.type("out.bin=x");
    sim.press("Enter");
  }
  void SendFile(const std::string& data) {
    AskToSend(data);
    Run();
  }
  // The blocks on the wire for a file: the last one filled with zeros.
  static std::vector<std::string> BlocksFor(const std::string& data) {
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < data.size() || blocks.empty(); at += 128) {
      std::string d = data.substr(std::min(at, data.size()), 128);
      d.resize(128, '\0');
      std::string b = BlockOf(static_cast<long>(blocks.size() + 1), d);
      blocks.push_back(b);
    }
    return blocks;
  }
  static std::string Joined(const std::vector<std::string>& blocks) {
    std::string all;
    for (const auto& b : blocks) all += b;
    return all;
  }
  void ExpectEndOfFile() {
    EXPECT_TRUE(ShowsLine("===END OF FILE B:OUT.BIN===")) << Screen();
    EXPECT_FALSE(st().TransmitActive);
    EXPECT_EQ(st().TransmitMode, "");
    EXPECT_FALSE(sim.platform().channels.isOpen(kAuxChannel));
  }
  void ExpectTerminated() {
    EXPECT_TRUE(ShowsLine("===TRANSMISSION OF FILE B:OUT.BIN TERMINATED===")) << Screen();
    EXPECT_FALSE(st().TransmitActive);
    EXPECT_EQ(st().TransmitMode, "");
  }
  int Count(std::string_view text, char c) { return static_cast<int>(std::count(text.begin(), text.end(), c)); }
  // When the program wrote the n-th byte `c` (from 1).
  Nanos WroteAt(char c, int n) { return testing::WroteAt(sim.com1(), c, n); }

  std::unique_ptr<ReceiverPeer> peer_;
};

TEST_F(XmodemSendTest, AFileGoesOutInBlocksWithTheLastFilledWithZerosThenTheEndMarker) {
  for (const std::size_t size : {0, 1, 128, 129, 256, 1000}) {
    SCOPED_TRACE(size);
    sim.screen().clear();
    sim.screen().locate(2, 1);
    sim.com1().clearWritten();
    const std::string data = AllByteValues(size);
    ReceiverPeer& receiver = Receiver();
    receiver.start();
    SendFile(data);
    ASSERT_TRUE(receiver.gotEot()) << Screen();
    const std::vector<std::string> blocks = BlocksFor(data);
    EXPECT_EQ(receiver.blocks(), blocks);
    EXPECT_EQ(Written(), kModemCommand + Joined(blocks) + "\x04");
    const int first = RowShowing("===TRANSMIT FILE WITH XMODEM===");
    ASSERT_GT(first, 0) << Screen();
    EXPECT_EQ(Row(first + 1), "");
    EXPECT_EQ(Row(first + 2), "***Holding for Start...");
    for (std::size_t b = 1; b <= blocks.size(); ++b) {
      EXPECT_EQ(Row(first + 2 + static_cast<int>(b)), "Sending Block # " + std::to_string(b) + " - verified");
    }
    EXPECT_EQ(Row(first + 3 + static_cast<int>(blocks.size())), "***Sending End Marker - verified");
    ExpectEndOfFile();
  }
}

TEST_F(XmodemSendTest, RowTwentyFiveCountsTheBlocksAndTheRemoteHearsOnlyTheEndWithMessagesOn) {
  st().MessagesOn = true;
  AskToSend(AllByteValues(300));
  sim.runFor(Seconds(1));
  std::string row = "\x10 Transmitting B:OUT.BIN=X (ALT-T to terminate)  # of blocks:";
  row.resize(73, ' ');
  row += " 3 ";
  row.resize(79, ' ');
  EXPECT_EQ(RowRaw(25).substr(0, 79), row);
  EXPECT_EQ(Written(), kModemCommand);  // no start message
  EXPECT_TRUE(st().TransmitActive);
  EXPECT_EQ(st().TransmitMode, "X");
  ReceiverPeer& receiver = Receiver();
  receiver.start(0);
  Run();
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  const std::string w = Written();
  EXPECT_EQ(w.substr(w.size() - 27), "\x04" "65529 '===END OF FILE===\a\r");
  ExpectEndOfFile();
}

TEST_F(XmodemSendTest, BlockNumbersGoOnFrom255To0) {
  const std::string data = AllByteValues(257 * 128);
  ReceiverPeer& receiver = Receiver();
  receiver.start();
  SendFile(data);
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  ASSERT_EQ(receiver.blocks().size(), 257u);
  EXPECT_EQ(receiver.blocks()[255].substr(1, 2), std::string("\x00\xFF", 2));
  EXPECT_EQ(receiver.blocks()[256].substr(1, 2), std::string("\x01\xFE", 2));
  EXPECT_TRUE(receiver.received() == data);
  EXPECT_TRUE(ShowsLine("Sending Block # 257 - verified")) << Screen();
}

TEST_F(XmodemSendTest, ANakForTheLastBlockSendsItAgainAndTheEndMarkerFollowsItsAck) {
  const std::string data = AllByteValues(200);
  ReceiverPeer& receiver = Receiver();
  receiver.spoil(2);
  receiver.start();
  SendFile(data);
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  const std::vector<std::string> blocks = BlocksFor(data);
  EXPECT_EQ(Written(), kModemCommand + blocks[0] + blocks[1] + blocks[1] + "\x04");
  const int resent = RowShowing("***Re-sending block...- verified");
  ASSERT_GT(resent, 0) << Screen();
  EXPECT_EQ(Row(resent - 1), "Sending Block # 2");
  EXPECT_EQ(Row(resent + 1), "***Sending End Marker - verified");
  EXPECT_TRUE(receiver.received() == data.substr(0, 200) + std::string(56, '\0'));
}

TEST_F(XmodemSendTest, BytesBeforeTheStartAreDroppedAndACanThereCancels) {
  sim.com1().send("x\x06\r\x04", Millis(500));
  ReceiverPeer& receiver = Receiver();
  receiver.start(Seconds(2));
  SendFile(AllByteValues(300));
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  ExpectEndOfFile();

  sim.com1().clearWritten();
  sim.com1().setResponder(nullptr);
  sim.com1().send("ab\x18", Seconds(1));
  SendFile(AllByteValues(300));
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  ExpectTerminated();
  EXPECT_EQ(Written(), kModemCommand);  // nothing more: the receiver cancelled
}

TEST_F(XmodemSendTest, AReceiverThatNeverStartsIsGivenUpAfterAboutOneHundredSeconds) {
  AskToSend(AllByteValues(300));
  Run();
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
  ExpectTerminated();
  EXPECT_EQ(Written(), kModemCommand + std::string(kXmodemCancel));
  EXPECT_NEAR(WroteAt(kCan, 1) - WroteAt('\x0E', 1), Seconds(100), Seconds(1.1));
}

TEST_F(XmodemSendTest, AltTOrAltRCancelsAtAnyWait) {
  for (const char* key : {"Alt-T", "Alt-R"}) {
    SCOPED_TRACE(key);
    sim.com1().clearWritten();
    AskToSend(AllByteValues(300));
    sim.runFor(Seconds(3));
    Press(key);
    EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
    ExpectTerminated();
    EXPECT_EQ(Written(), kModemCommand + std::string(kXmodemCancel));
  }
  // During the wait for an answer too.
  sim.com1().clearWritten();
  ReceiverPeer& receiver = Receiver();
  receiver.goSilent();
  sim.com1().send("\x15", Seconds(1));
  AskToSend(AllByteValues(300));
  sim.runFor(Seconds(3));
  Press("Alt-T");
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
  EXPECT_EQ(Written(), kModemCommand + BlocksFor(AllByteValues(300))[0] + std::string(kXmodemCancel));
}

TEST_F(XmodemSendTest, SevenNaksOrThirteenSilencesInARowCancel) {
  struct Case {
    const char* name;
    std::function<void(ReceiverPeer&)> fault;
    int copies;  // of block 1
  };
  const Case cases[] = {
      {"naks", [](ReceiverPeer& r) { for (int i = 1; i <= 7; ++i) r.spoil(i); }, 7},
      {"silence", [](ReceiverPeer& r) { r.goSilent(); }, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.com1().clearWritten();
    ReceiverPeer& receiver = Receiver();
    c.fault(receiver);
    receiver.start();
    SendFile(AllByteValues(300));
    EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
    ExpectTerminated();
    const std::string block = BlocksFor(AllByteValues(300))[0];
    std::string expected = kModemCommand;
    for (int i = 0; i < c.copies; ++i) expected += block;
    EXPECT_TRUE(Written() == expected + std::string(kXmodemCancel)) << Written().size() << " vs " << expected.size();
  }
}

// The end marker goes out again every ten seconds, for as long as the start is waited for: a
// receiver that acknowledged it and went, its ACK lost, would otherwise hold the send for ever.
TEST_F(XmodemSendTest, TheEndMarkerIsSentAgainEveryTenSecondsForAHundredSecondsAndThirteenNaksForItCancel) {
  sim.com1().setResponder([](SimLine& line, std::string_view w) {
    if (w.size() == 132) line.send("\x06", Millis(4));  // every block is taken; the EOT gets no answer
  });
  const std::string text(300, 't');  // no byte of the file looks like the EOT
  sim.com1().send("\x15", Seconds(1));
  AskToSend(text);
  sim.runFor(Seconds(95));
  EXPECT_TRUE(st().TransmitActive);
  EXPECT_EQ(Count(Written(), kEot), 10);
  EXPECT_NEAR(WroteAt(kEot, 2) - WroteAt(kEot, 1), Seconds(10), Seconds(1));
  Run();
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
  EXPECT_EQ(Count(Written(), kEot), 10);
  EXPECT_NEAR(WroteAt(kCan, 1) - WroteAt(kEot, 1), Seconds(100), Seconds(1));

  sim.com1().clearWritten();
  sim.com1().setResponder([](SimLine& line, std::string_view w) {
    line.send(w.size() == 132 ? "\x06" : "\x15", Millis(4));
  });
  SendFile(text);
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
  EXPECT_EQ(Count(Written(), kEot), 13);
  EXPECT_TRUE(Written().ends_with(kXmodemCancel));
}

TEST_F(XmodemSendTest, ACancelFromTheReceiverWhileAnAnswerIsAwaitedEndsTheSend) {
  ReceiverPeer& receiver = Receiver();
  receiver.answerWith(3, std::string(8, kCan));
  receiver.start();
  SendFile(AllByteValues(1000));
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  ExpectTerminated();
  const std::vector<std::string> blocks = BlocksFor(AllByteValues(1000));
  EXPECT_EQ(Written(), kModemCommand + blocks[0] + blocks[1] + blocks[2]);  // no CAN back
}

// What a receiver does to its answers, and what a line does to them: every transfer arrives
// whole, at once when the answer is there to be read.
TEST_F(XmodemSendTest, AnswersWithLineEndsAndLostOrDoubledAnswersNeverFailATransfer) {
  struct Case {
    const char* name;
    std::function<void(ReceiverPeer&)> fault;
    int extra_copies;    // blocks sent more than once
    double wait_seconds;  // a timeout on the way
  };
  const Case cases[] = {
      {"answers end with a carriage return", [](ReceiverPeer& r) { r.setAnswerSuffix("\r"); }, 0, 0},
      {"answers end with CR LF", [](ReceiverPeer& r) { r.setAnswerSuffix("\r\n"); }, 0, 0},
      {"a NAK with a carriage return", [](ReceiverPeer& r) { r.answerWith(4, "\x15\r"); r.spoil(4); }, 1, 0},
      {"an ACK lost", [](ReceiverPeer& r) { r.loseAnswerTo(3); }, 1, 10},
      {"an ACK lost, the duplicate's answer in two pieces",
       [](ReceiverPeer& r) {
         r.loseAnswerTo(3);
         r.splitDuplicateAnswers(Millis(1));
       },
       1, 10},
      {"an ACK lost, the duplicate's NAK after its ACK and carriage return",
       [](ReceiverPeer& r) {
         r.loseAnswerTo(3);
         r.splitDuplicateAnswers(Millis(1), 2);
       },
       1, 10},
      {"an ACK lost, and the receiver asks after four seconds",
       [](ReceiverPeer& r) {
         r.loseAnswerTo(3);
         r.setTimeout(Seconds(4));
       },
       1, 4},
      {"an ACK late, after the block went out again: the copy's answer follows it",
       [](ReceiverPeer& r) { r.holdAnswerTo(3); }, 1, 10},
      {"an ACK doubled", [](ReceiverPeer& r) { r.doubleAnswerTo(3); }, 0, 0},
      {"a NAK doubled", [](ReceiverPeer& r) { r.spoil(3); r.doubleAnswerTo(3); }, 1, 0},
      {"a NAK lost", [](ReceiverPeer& r) { r.spoil(3); r.loseAnswerTo(3); }, 1, 10},
      {"the start doubled", [](ReceiverPeer& r) { r.doubleStart(); r.spoil(4); }, 1, 0},
  };
  const std::string data = AllByteValues(8 * 128 + 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.com1().clearWritten();
    sim.com1().clearEvents();
    ReceiverPeer& receiver = Receiver();
    c.fault(receiver);
    receiver.start();
    const Nanos begin = sim.now();
    SendFile(data);
    ASSERT_TRUE(receiver.gotEot()) << Screen();
    EXPECT_TRUE(receiver.received().substr(0, data.size()) == data);
    EXPECT_EQ(receiver.blocks().size(), 9u + static_cast<std::size_t>(c.extra_copies));
    ExpectEndOfFile();
    // Until the end marker, the last write (the peer's timers may run on after the end).
    const Nanos took = sim.com1().events().back().at - begin;
    EXPECT_EQ(sim.com1().events().back().data, "\x04");
    EXPECT_LT(took, Seconds(c.wait_seconds + 1));
    // Each block waits for the answer to the one before: a round trip of the peer's line.
    Nanos last_block = -Seconds(1);
    for (const SimLineEvent& e : sim.com1().events()) {
      if (e.kind != SimLineEvent::Kind::Write || e.data.size() != 132) continue;
      EXPECT_GE(e.at - last_block, Millis(4)) << "block " << int(static_cast<unsigned char>(e.data[1]))
                                              << " went out before the one before it was answered";
      last_block = e.at;
    }
  }
}

// On a line slower than the program an answer that comes while the next block is still going
// out cannot be its answer: a doubled ACK then must not count for a block the receiver refused.
TEST_F(XmodemSendTest, AnAnswerThatArrivesWhileTheBlockIsStillGoingOutIsNotItsAnswer) {
  sim.com1().setTransmitRate(960);  // 9600 baud: a block takes 137 ms to leave
  ReceiverPeer receiver(sim.com1(), sim.clock(), Millis(140));
  receiver.doubleAnswerTo(3, Millis(20));
  receiver.spoil(4);
  receiver.start();
  const std::string data = AllByteValues(6 * 128);
  SendFile(data);
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  EXPECT_TRUE(receiver.received() == data);
  EXPECT_EQ(receiver.blocks().size(), 7u);
}

TEST_F(XmodemSendTest, ALineErrorWhileAnAnswerIsAwaitedSendsTheSameBlockAgainOnTheNextNak) {
  ReceiverPeer& receiver = Receiver();
  receiver.setTimeout(Seconds(4));
  receiver.spoil(3);
  receiver.start();
  // The read that would take the NAK for block 3 fails (the start and two ACKs were read
  // before, each read checked twice); the NAK stays waiting.
  sim.faults().failNext("serial.read", err::kDeviceIoError, "", 1, 6);
  const std::string data = AllByteValues(6 * 128);
  SendFile(data);
  ASSERT_TRUE(receiver.gotEot()) << Screen();
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();
  EXPECT_TRUE(receiver.received() == data);
  std::string numbers;
  for (const std::string& b : receiver.blocks()) numbers += static_cast<char>('0' + b[1]);
  EXPECT_EQ(numbers, "1233456");  // block 3 again, not block 4 in its place
  ExpectEndOfFile();
}

TEST_F(XmodemSendTest, AnErrorThatCarriesOnInTheTerminalCancelsTheSend) {
  ReceiverPeer& receiver = Receiver();
  receiver.start();
  sim.faults().failNext("serial.write", err::kDeviceTimeout, "", 1, 3);
  SendFile(AllByteValues(6 * 128));
  EXPECT_TRUE(ScreenHas("<<TIMEOUT>><<CHECK MODEM>>")) << Screen();
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
  ExpectTerminated();
  EXPECT_TRUE(receiver.cancelled());
  Receive("the terminal goes on");
  EXPECT_TRUE(ScreenHas("the terminal goes on"));
}

}  // namespace
}  // namespace zarnok::testing
