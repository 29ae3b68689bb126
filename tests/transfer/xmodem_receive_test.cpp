// Receiving a file with XMODEM from a sender on the simulated line: the blocks written as
// records before their ACKs, the end of file, duplicates, block numbers past 255, damaged
// blocks, the limits, the cancels, and errors on the way.
#include <memory>

#include "transfer/transfer_test.h"
#include "transfer/xmodem_block.h"
#include "transfer/xmodem_peers.h"

namespace zarnok::testing {
namespace {

class XmodemReceiveTest : public TransferTest {
 protected:
  SenderPeer& Sender(std::string data) {
    peer_.reset();  // the one before lets go of the line first
    peer_ = std::make_unique<SenderPeer>(sim.com1(), sim.clock(), std::move(data));
    return *peer_;
  }
  void AskForReceive(std::string_view name = "in.bin") {
    sim.press("Alt-R");
    sim.type(std::string(name) + "=x");
    sim.press("Enter");
  }
  void ReceiveFile(std::string_view name = "in.bin") {
    AskForReceive(name);
    Run();
  }
  // What the program wrote besides the XOFF and XON around its capture file.
  std::string Answers() {
    std::string out;
    for (char c : Written()) {
      if (c != kXoff && c != kXon) out += c;
    }
    return out;
  }
  // When the program wrote the n-th byte `c` (from 1).
  Nanos WroteAt(char c, int n) { return testing::WroteAt(sim.com1(), c, n); }
  int Count(char c) { return static_cast<int>(std::count(Written().begin(), Written().end(), c)); }
  // The file as a sender of `data` leaves it: whole records, the last filled with 0x1A.
  static std::string Filled(std::string data) {
    data.resize((data.size() + 127) / 128 * 128, '\x1A');
    return data;
  }
  void ExpectEnded() {
    EXPECT_TRUE(ShowsLine("===RECEIPT OF FILE B:IN.BIN TERMINATED===")) << Screen();
    EXPECT_FALSE(st().CaptureActive);
    EXPECT_EQ(st().ReceiveMode, "");
    EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  }

  std::unique_ptr<SenderPeer> peer_;
};

TEST_F(XmodemReceiveTest, EveryBlockBecomesARecordAndTheEndOfFileIsAcknowledgedAfterFourSilentSeconds) {
  for (const std::size_t size : {1, 128, 129, 384, 1000}) {
    SCOPED_TRACE(size);
    sim.screen().clear();
    sim.screen().locate(2, 1);
    sim.com1().clearWritten();
    sim.com1().clearEvents();
    WriteDiskFile("IN.BIN", std::string(5000, 'o'));  // an existing file is replaced
    const std::string data = AllByteValues(size);
    const SenderPeer& peer = Sender(data);
    ReceiveFile();
    ASSERT_TRUE(peer.finished()) << Screen();
    EXPECT_EQ(ReadDiskFile("IN.BIN"), Filled(data));
    const int blocks = static_cast<int>(peer.blockCount());
    EXPECT_EQ(Answers(), std::string(1, kNak) + std::string(static_cast<std::size_t>(blocks) + 1, kAck));
    // The EOT came two line delays after the last block's ACK; its ACK 73 ticks after that.
    EXPECT_EQ(WroteAt(kAck, blocks + 1) - WroteAt(kAck, blocks), Millis(4) + Ticks(73));
    const int first = RowShowing("===RECEIVE FILE WITH XMODEM===");
    ASSERT_GT(first, 0) << Screen();
    EXPECT_EQ(Row(first + 1), "");
    EXPECT_EQ(Row(first + 2), "***Holding for Start...");
    if (blocks <= 8) {
      for (int b = 1; b <= blocks; ++b) EXPECT_EQ(Row(first + 2 + b), "Received Block # " + std::to_string(b) + " - verified");
      EXPECT_EQ(Row(first + 3 + blocks), "***End of File - verified");
    }
    ExpectEnded();
    EXPECT_EQ(Row(25).substr(1, 16), "Fn-E=Cont. Print");
  }
}

// The file of the name is replaced only by a file that came whole: while the receive runs and
// after a cancel it is as it was, and the blocks of the cancelled receive are in IN.BIN.part
// (replaced by the next receive's). A receive into a new name that is cancelled leaves no file
// of that name.
TEST_F(XmodemReceiveTest, AnExistingFileIsReplacedOnlyWhenTheNewOneHasComeWhole) {
  const std::string old_file(5000, 'o');
  WriteDiskFile("IN.BIN", old_file);
  const std::string data = AllByteValues(5 * 128);
  SenderPeer& cancelling = Sender(data);
  cancelling.cancelAt(4);
  AskForReceive();
  sim.runFor(Seconds(2));
  EXPECT_EQ(ReadDiskFile("IN.BIN"), old_file);  // meanwhile
  Run();
  ExpectEnded();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), old_file);
  EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data.substr(0, 3 * 128));
  EXPECT_TRUE(ShowsLine("***The blocks received so far are kept in B:IN.BIN.part")) << Screen();

  SenderPeer& cancelling_sooner = Sender(data);
  cancelling_sooner.cancelAt(3);
  ReceiveFile();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), old_file);
  EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data.substr(0, 2 * 128));  // this receive's, not the one before

  const SenderPeer& whole = Sender(data);
  ReceiveFile();
  ASSERT_TRUE(whole.finished()) << Screen();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), data);
  EXPECT_FALSE(DiskFileExists("IN.BIN.part"));

  SenderPeer& into_new = Sender(data);
  into_new.cancelAt(2);
  ReceiveFile("new.bin");
  EXPECT_FALSE(DiskFileExists("NEW.BIN"));
  EXPECT_EQ(ReadDiskFile("NEW.BIN.part"), data.substr(0, 128));
}

// The file came whole but cannot take its name (the folder refuses the rename): the error is
// told, and neither the old file nor what was received is lost.
TEST_F(XmodemReceiveTest, AFileThatCannotTakeItsNameIsKeptAsItCame) {
  const std::string old_file(300, 'o');
  WriteDiskFile("IN.BIN", old_file);
  const std::string data = AllByteValues(3 * 128);
  const SenderPeer& peer = Sender(data);
  sim.faults().failNext("file.rename", err::kWriteProtected, "IN.BIN");
  ReceiveFile();
  ASSERT_TRUE(peer.finished()) << Screen();
  EXPECT_TRUE(ScreenHas("Correct and hit any key to resume..")) << Screen();
  Press("Enter");
  EXPECT_FALSE(st().CaptureActive);
  EXPECT_EQ(ReadDiskFile("IN.BIN"), old_file);
  EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data);
}

TEST_F(XmodemReceiveTest, RowTwentyFiveSaysWhatIsReceivedWhileItRuns) {
  AskForReceive();
  sim.runFor(Seconds(2));
  EXPECT_EQ(Row(25), "\x10 Receiving B:IN.BIN=X  (ALT-R to Terminate)");
  EXPECT_TRUE(st().CaptureActive);
  EXPECT_EQ(st().ReceiveMode, "X");
  // Opening the file held the remote; the receive releases it before it asks for the start.
  EXPECT_EQ(Written(), "\x13\x11\x15");
}

TEST_F(XmodemReceiveTest, ACopyOfTheLastBlockAfterItsAckWasLostIsAcknowledgedAndTheNextBlockFollows) {
  const std::string data = AllByteValues(7 * 128);
  SenderPeer& peer = Sender(data);
  peer.loseAnswerTo(5);
  ReceiveFile();
  ASSERT_TRUE(peer.finished()) << Screen();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), data);
  // After four silent seconds the receive asks again; the sender repeats block 5, which is
  // acknowledged, and block 6 follows on that ACK. Every answer goes out alone, and no NAK
  // follows the copy's ACK: a sender would take it for a request to send block 6 twice.
  EXPECT_EQ(Answers(), "\x15\x06\x06\x06\x06\x06" "\x15" "\x06" "\x06\x06\x06");
  const int timeout = RowShowing("***Timeout");
  ASSERT_GT(timeout, 0) << Screen();
  EXPECT_EQ(Row(timeout + 1), "**Requesting Next Block");
  EXPECT_EQ(Row(timeout + 2), "Received Block # 6 - verified");
  EXPECT_EQ(Row(timeout + 3), "Received Block # 7 - verified");
}

// A sender slow with its next block: the receive asks for it after four silent seconds, and
// the block crosses that NAK, which the sender answers with a copy of the block. The copy gets
// no ACK of its own (the block's answers it): two would put the sender one block ahead.
TEST_F(XmodemReceiveTest, ACopyThatATimeoutNakAskedForIsNotAnsweredTwice) {
  const std::string data = AllByteValues(3 * 128);
  AskForReceive();
  sim.com1().send(BlockOf(1, data.substr(0, 128)), Seconds(1));
  sim.runFor(Seconds(2));
  const Nanos timeout_nak = WroteAt(kAck, 1) + Ticks(73);
  const Nanos at = timeout_nak + Millis(5) - sim.now();
  sim.com1().send(BlockOf(2, data.substr(128, 128)), at);
  sim.com1().send(BlockOf(2, data.substr(128, 128)), at + Millis(10));  // for the NAK
  sim.com1().send(BlockOf(3, data.substr(256)), at + Millis(20));       // for the block's ACK
  sim.com1().send("\x04", at + Millis(30));
  Run();
  // Start, block 1, the timeout, block 2, block 3, the end.
  EXPECT_EQ(Answers(), "\x15" "\x06" "\x15" "\x06" "\x06" "\x06");
  EXPECT_EQ(ReadDiskFile("IN.BIN"), data);
  EXPECT_TRUE(ShowsLine("**Requesting Next Block")) << Screen();
  EXPECT_TRUE(ShowsLine("***End of File - verified")) << Screen();
}

TEST_F(XmodemReceiveTest, BlockNumbersGoOnFrom255To0AndARepeated255IsADuplicate) {
  const std::string data = AllByteValues(258 * 128 - 5);
  SenderPeer& peer = Sender(data);
  peer.loseAnswerTo(255);
  ReceiveFile();
  ASSERT_TRUE(peer.finished()) << Screen();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), Filled(data));
  EXPECT_TRUE(ShowsLine("**Requesting Next Block")) << Screen();
  EXPECT_TRUE(ShowsLine("Received Block # 256 - verified")) << Screen();
  EXPECT_TRUE(ShowsLine("Received Block # 258 - verified")) << Screen();
}

// Bytes lost, added or changed on the way: the block is refused and its copy taken, or, when
// it provably is the block without its SOH, taken as it is. Either way the file is exact.
TEST_F(XmodemReceiveTest, DamagedBlocksAreRefusedAndABlockThatLostOnlyItsSohIsTaken) {
  struct Case {
    const char* name;
    int transmission;  // which one is damaged
    std::function<std::string(std::string)> damage;
    const char* message;  // "" when the block is taken as it came
  };
  const auto drop = [](std::size_t at) { return [at](std::string b) { return b.erase(at, 1); }; };
  const auto set = [](std::size_t at, char c) {
    return [at, c](std::string b) {
      b[at] = c;
      return b;
    };
  };
  const Case cases[] = {
      {"block 128 without its SOH", 128, drop(0), ""},
      {"block 7 without its SOH", 7, drop(0), ""},
      {"a data byte lost", 3, drop(40), "**Short Block in # 3"},
      {"the number lost", 9, drop(1), "**Short Block in # 9"},
      {"the checksum lost", 2, drop(131), "**Short Block in # 2"},
      {"three bytes too many", 4, [](std::string b) { return b + "xyz"; }, "**Long  Block in # 4"},
      {"a number that is neither", 5, [](std::string b) { return b.replace(1, 2, "\x09\xF6"); }, "**Block # Error in # 5"},
      {"a wrong complement", 6, set(2, '\0'), "**Complement Error in # 6"},
      {"a wrong checksum", 8, set(131, '\0'), "**Checksum Error in # 8"},
      {"number and complement share a bit", 1, set(2, '\x01'), "**Error in SOH"},
      // A stray byte in front and the checksum lost put the SOH where the number goes: the
      // number of the block before. Acknowledging that as a duplicate would lose block 2.
      {"a stray byte before block 2, its checksum lost", 2, [](std::string b) { return "\x02" + b.substr(0, 131); },
       "**Block # Error in # 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim.screen().clear();
    sim.screen().locate(2, 1);
    const int blocks = c.transmission + 2;
    const std::string data = AllByteValues(static_cast<std::size_t>(blocks) * 128);
    SenderPeer& peer = Sender(data);
    peer.tamper(c.transmission, c.damage);
    ReceiveFile();
    ASSERT_TRUE(peer.finished()) << Screen();
    EXPECT_TRUE(ReadDiskFile("IN.BIN") == data) << "the file differs";
    const std::string taken = "Received Block # " + std::to_string(c.transmission) + " - verified";
    if (*c.message == '\0') {
      EXPECT_EQ(peer.transmissions(), blocks + 1);  // the blocks and the EOT, nothing again
      if (blocks < 12) {
        EXPECT_TRUE(ShowsLine(taken)) << Screen();
      }
    } else {
      EXPECT_EQ(peer.transmissions(), blocks + 2);
      const int refused = RowShowing(c.message);
      ASSERT_GT(refused, 0) << Screen();
      EXPECT_EQ(Row(refused + 1), taken);
    }
  }
}

TEST_F(XmodemReceiveTest, TwelveBadBlocksInARowCancel) {
  const std::string data = AllByteValues(3 * 128);
  SenderPeer& peer = Sender(data);
  for (int t = 2; t <= 13; ++t) peer.tamper(t, [](std::string b) { return b.replace(131, 1, 1, static_cast<char>(b[131] + 1)); });
  ReceiveFile();
  EXPECT_TRUE(peer.cancelled());
  EXPECT_EQ(Answers(), "\x15\x06" + std::string(12, kNak) + std::string(kXmodemCancel));
  EXPECT_TRUE(ShowsLine("**Checksum Error in # 2")) << Screen();
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  ExpectEnded();
  EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data.substr(0, 128));  // the blocks accepted stay
  EXPECT_FALSE(DiskFileExists("IN.BIN"));
}

TEST_F(XmodemReceiveTest, ASenderThatNeverStartsIsAskedEveryTenSecondsAndGivenUpAfterAboutOneHundredAndFourSeconds) {
  AskForReceive();
  Run();
  ASSERT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  EXPECT_EQ(Answers(), std::string(11, kNak) + std::string(kXmodemCancel));
  const Nanos start = WroteAt(kNak, 1);
  EXPECT_EQ(WroteAt(kNak, 2) - start, Ticks(73));
  for (int n = 3; n <= 11; ++n) EXPECT_NEAR(WroteAt(kNak, n) - start, Seconds(10 * (n - 2) + 4), Seconds(1)) << n;
  EXPECT_NEAR(WroteAt(kCan, 1) - start, Seconds(104), Seconds(1));
  ExpectEnded();
  EXPECT_FALSE(DiskFileExists("IN.BIN"));
  EXPECT_FALSE(DiskFileExists("IN.BIN.part"));  // nothing came
}

TEST_F(XmodemReceiveTest, AltROrAltTCancelsAfterTheCurrentBlock) {
  for (const char* key : {"Alt-R", "Alt-T"}) {
    SCOPED_TRACE(key);
    sim.com1().clearWritten();
    // Letters: the block on its way when the CAN goes out arrives after the receive and shows.
    const std::string data = TextLines(3000).substr(0, 200 * 128);
    const SenderPeer& peer = Sender(data);
    AskForReceive();
    sim.press(key, Seconds(1));  // the quiet-line sample of the prompt's open, then blocks every 4 ms
    Run();
    EXPECT_TRUE(peer.cancelled());
    EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
    ExpectEnded();
    const std::string file = ReadDiskFile("IN.BIN.part");
    EXPECT_EQ(file.size() % 128, 0u);
    EXPECT_GT(file.size(), 0u);
    EXPECT_LT(file.size(), data.size());
    EXPECT_TRUE(data.compare(0, file.size(), file) == 0);
    EXPECT_TRUE(Answers().ends_with(kXmodemCancel)) << Answers();
  }
}

// A CAN alone, this program's own cancel, and lrzsz's (ten CAN, ten backspaces) all end it.
TEST_F(XmodemReceiveTest, ACancelFromTheSenderEndsTheReceiveWithoutAnswer) {
  for (const std::string& cancel :
       {std::string(1, kCan), std::string(kXmodemCancel), std::string(10, kCan) + std::string(10, '\b')}) {
    SCOPED_TRACE(cancel.size());
    sim.com1().clearWritten();
    const std::string data = AllByteValues(5 * 128);
    SenderPeer& peer = Sender(data);
    peer.cancelAt(3, cancel);
    ReceiveFile();
    EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
    ExpectEnded();
    EXPECT_EQ(Answers(), "\x15\x06\x06");
    EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data.substr(0, 256));
  }
}

TEST_F(XmodemReceiveTest, AFullDiskCancelsTheReceiveAndKeepsTheBlocksWritten) {
  const std::string data = AllByteValues(6 * 128);
  const SenderPeer& peer = Sender(data);
  sim.faults().failNext("file.put", err::kDiskFull, "IN.BIN", 1, 3);
  ReceiveFile();
  EXPECT_TRUE(peer.cancelled());
  EXPECT_TRUE(ShowsLine("Received Block # 4 *** DISK IS FULL")) << Screen();  // at the cursor
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  ExpectEnded();
  EXPECT_EQ(ReadDiskFile("IN.BIN.part"), data.substr(0, 3 * 128));
  // The fourth block is never acknowledged; the cancel is one a sender cannot take for noise.
  EXPECT_EQ(Answers(), "\x15\x06\x06\x06" + std::string(kXmodemCancel));
}

TEST_F(XmodemReceiveTest, ALineErrorCarriesOnAtTheWaitForTheNextBlock) {
  const std::string data = AllByteValues(6 * 128);
  const SenderPeer& peer = Sender(data);
  sim.faults().failNext("serial.read", err::kDeviceIoError, "", 1, 4);
  ReceiveFile();
  ASSERT_TRUE(peer.finished()) << Screen();
  EXPECT_TRUE(ScreenHas("<<>>")) << Screen();
  EXPECT_EQ(ReadDiskFile("IN.BIN"), data);
  ExpectEnded();
}

TEST_F(XmodemReceiveTest, AnErrorThatCarriesOnInTheTerminalCancelsTheReceive) {
  const std::string data = AllByteValues(6 * 128);
  const SenderPeer& peer = Sender(data);
  sim.faults().failNext("serial.write", err::kDeviceTimeout, "", 1, 8);
  ReceiveFile();
  EXPECT_TRUE(ScreenHas("<<TIMEOUT>><<CHECK MODEM>>")) << Screen();
  EXPECT_TRUE(peer.cancelled());
  EXPECT_TRUE(ShowsLine("***Cancelled by Receiver")) << Screen();
  ExpectEnded();
  EXPECT_EQ(ReadDiskFile("IN.BIN.part").size() % 128, 0u);
  ProgramTest::Receive("bytes for the terminal");
  EXPECT_TRUE(ScreenHas("bytes for the terminal"));
}

}  // namespace
}  // namespace zarnok::testing
