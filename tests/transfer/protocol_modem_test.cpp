// Protocol transfers through the built-in modem to a telnet system on the simulated network:
// every byte value (IAC, CR NUL, XON and XOFF among them) arrives unchanged both ways, and a
// transfer refuses to start on a call whose remote has not agreed to BINARY.
#include <gtest/gtest.h>

#include <memory>

#include "platform/modem/modem.h"
#include "platform/sim/sim_network.h"
#include "transfer/file_offer.h"
#include "transfer/transfer_test.h"
#include "transfer/xymodem_block.h"

namespace zarnok::testing {
namespace {

constexpr const char* kBoard = "bbs.example.org";

class ProtocolModemTest : public TransferTest {
 protected:
  ProtocolModemTest() {
    ModemConfig config;
    config.phonebook = [] { return std::string(); };
    auto m = std::make_unique<Modem>(sim.clock(), net_, std::move(config));
    sim.setDevice(1, std::move(m));
  }
  ~ProtocolModemTest() override { sim.stop(); }

  SimRemote& Call(bool telnet = true) {
    SimRemote& board = net_.listen(kBoard, 23);
    board.setTelnet(telnet);
    Type("ATDT bbs.example.org:23\r");
    sim.runFor(Seconds(2));
    return board;
  }
  // Every byte value, the ones a telnet line or a terminal would take for itself packed in.
  static std::string Hostile(std::size_t n) {
    std::string s;
    const std::string nasty("\xff\xff\r\0\r\n\x11\x13\x18\xff\xfa\xf0", 12);
    for (std::size_t i = 0; s.size() < n; ++i) s += (i % 3 == 0) ? nasty : std::string(1, static_cast<char>(i));
    s.resize(n);
    return s;
  }

  SimNetwork net_{sim.clock()};
};

TEST_F(ProtocolModemTest, YmodemGReceivesEveryByteValueThroughTelnet) {
  SimRemote& board = Call();
  const std::string data = Hostile(5000);
  int starts = 0;
  board.setResponder([&](SimRemote& r, std::string_view got) {
    for (const char c : got) {
      if (c != 'G') continue;
      ++starts;
      if (starts == 1) {
        r.send(xymodem::Block(0, FileInfo("hostile.bin", data.size(), 1600000000, 1, data.size()), 128, xymodem::Check::Crc16, '\0'));
      } else if (starts == 2) {
        std::string blocks;
        for (std::size_t at = 0, n = 1; at < data.size(); at += 1024, ++n) blocks += xymodem::Block(static_cast<unsigned>(n), data.substr(at, 1024), 1024, xymodem::Check::Crc16);
        r.send(blocks + "\x04");
      } else if (starts == 3) {
        r.send(xymodem::Block(0, "", 128, xymodem::Check::Crc16, '\0'));
      }
    }
  });
  Answer("Alt-R", "=g");
  EXPECT_TRUE(ShowsLine("===YMODEM-G: 1 FILE RECEIVED===")) << Screen();
  EXPECT_TRUE(ReadDiskFile("hostile.bin") == data);
}

TEST_F(ProtocolModemTest, YmodemGSendsEveryByteValueThroughTelnet) {
  SimRemote& board = Call();
  const std::string data = Hostile(3000);
  WriteDiskFile("OUT.BIN", data);
  board.clearReceived();
  // A receiver in the stream: "G" for block 0 and for the next file, ACK for the EOT.
  board.setResponder([&](SimRemote& r, std::string_view got) {
    // (A write reaches it in pieces: the telnet layer cuts the data at every IAC it doubles.)
    if (got.size() >= 2 && got[0] == xymodem::kSoh && got[1] == 0) r.send("G");
    if (got == "\x04") r.send("\x06G");
  });
  board.send("G");
  Answer("Alt-T", "out.bin=g");
  EXPECT_TRUE(ShowsLine("===YMODEM-G: 1 FILE SENT===")) << Screen();
  // What reached the remote: block 0, then the data blocks, EOT, the empty block 0.
  const std::string& got = board.received();
  const std::size_t first = xymodem::BlockSize(128, xymodem::Check::Crc16);
  ASSERT_GT(got.size(), first);
  std::string received;
  for (std::size_t at = first, n = 1; at < got.size() && got[at] == xymodem::kStx; at += xymodem::BlockSize(1024, xymodem::Check::Crc16), ++n) {
    const std::string block = got.substr(at, xymodem::BlockSize(1024, xymodem::Check::Crc16));
    const xymodem::JudgedBlock j = xymodem::JudgeBlock(block, xymodem::Check::Crc16, static_cast<std::uint8_t>(n));
    ASSERT_EQ(j.verdict, xymodem::JudgedBlock::Verdict::Good) << n;
    received += j.data;
  }
  EXPECT_TRUE(received.substr(0, data.size()) == data);
}

TEST_F(ProtocolModemTest, ARemoteThatRefusedBinaryGetsNoTransfer) {
  SimRemote& board = Call(/*telnet=*/false);  // answers no negotiation at all
  board.sendRaw(std::string("\xff\xfc\x00\xff\xfe\x00", 6));  // WONT BINARY, DONT BINARY
  Run();
  WriteDiskFile("OUT.BIN", "data");
  Answer("Alt-T", "out.bin=z");
  EXPECT_TRUE(ShowsLine("*** Not started: without BINARY from the remote the line would change the data")) << Screen();
  EXPECT_EQ(st().TransmitMode, "");
  Answer("Alt-R", "=z");
  int refusals = 0;
  for (int r = 1; r <= 24; ++r) refusals += Row(r) == "*** Not started: without BINARY from the remote the line would change the data";
  EXPECT_EQ(refusals, 2) << Screen();
  EXPECT_EQ(st().ReceiveMode, "");
  // A named receive's prompt opened NAME.part: it is closed and goes.
  Answer("Alt-R", "got.bin=k");
  EXPECT_EQ(st().ReceiveMode, "");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder() / "GOT.BIN.part")) << Screen();
  EXPECT_FALSE(std::filesystem::exists(sim.diskFolder() / "GOT.BIN"));
  // What an earlier receive left there stays byte for byte, its last byte 26 too.
  const std::string blocks = std::string(127, 'b') + "\x1A";
  WriteDiskFile("OLD.BIN.part", blocks);
  Answer("Alt-R", "old.bin=c");
  EXPECT_TRUE(ReadDiskFile("OLD.BIN.part") == blocks);
}

TEST_F(ProtocolModemTest, ARemoteThatTurnedBinaryDownIsAskedOnceMore) {
  SimRemote& board = Call(/*telnet=*/false);
  board.sendRaw(std::string("\xff\xfc\x00\xff\xfe\x00", 6));  // WONT, DONT BINARY: a shell in line mode
  Run();
  int asked = 0;
  const std::string will_binary("\xff\xfb\x00", 3), do_binary("\xff\xfd\x00", 3);
  board.setResponder([&](SimRemote& r, std::string_view got) {
    // Asked again, it agrees (a transfer program has its terminal now), then cancels.
    if (got.find(will_binary) != std::string_view::npos) {
      ++asked;
      r.sendRaw(do_binary);
    }
    if (got.find(do_binary) != std::string_view::npos) {
      ++asked;
      r.sendRaw(will_binary + std::string(5, '\x18'), 10'000'000);
    }
  });
  Answer("Alt-R", "=z");
  EXPECT_EQ(asked, 2);
  EXPECT_TRUE(ShowsLine("===RECEIVE WITH ZMODEM===")) << Screen();
  EXPECT_TRUE(ShowsLine("***Cancelled by Transmitter")) << Screen();
}

}  // namespace
}  // namespace zarnok::testing
