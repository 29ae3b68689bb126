#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "platform/channels.h"
#include "platform/error.h"
#include "platform/faults.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

class FakeLine final : public SerialDevice {
 public:
  void open(const SerialParams&) override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  std::size_t receive(std::uint8_t* dst, std::size_t max) override {
    const std::size_t n = std::min(max, incoming.size());
    std::copy_n(incoming.begin(), n, dst);
    incoming.erase(0, n);
    return n;
  }
  void transmit(std::string_view bytes) override { sent.append(bytes); }
  void setBreak(bool) override {}
  bool transmitterEmpty() override { return true; }
  std::string describe() const override { return "fake"; }

  std::string incoming;
  std::string sent;

 private:
  bool open_ = false;
};

class FakePrinters final : public Printers {
 public:
  struct Device final : PrinterDevice {
    explicit Device(std::string& log) : log(log) {}
    void write(std::string_view text) override { log.append(text); }
    void close() override { log.append("<closed>"); }
    std::string& log;
  };
  std::unique_ptr<PrinterDevice> open(int number) override { return std::make_unique<Device>(printed[number]); }
  std::map<int, std::string> printed;
};

class ChannelsTest : public ::testing::Test {
 protected:
  ChannelsTest() {
    DriveMap map;
    map.current = dir_;
    disk_ = std::make_unique<Disk>(map);
    channels_ = std::make_unique<Channels>(serial_, printers_, *disk_, faults_);
  }
  ~ChannelsTest() override { channels_.reset(); }

  std::string fileBytes(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void makeFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }

  ScratchFolder scratch_{"channels"};
  fs::path dir_ = scratch_.path();
  FakeLine com1_, com2_;
  FaultInjector faults_;
  SerialPort serial_{com1_, com2_, faults_};
  FakePrinters printers_;
  std::unique_ptr<Disk> disk_;
  std::unique_ptr<Channels> channels_;
};

// Every operation on a channel, for the tables below.
struct ChannelOp {
  const char* name;
  std::function<void(Channels&, int)> run;
};

const std::vector<ChannelOp>& AllChannelOps() {
  static const std::vector<ChannelOp> ops = {
      {"print", [](Channels& c, int ch) { c.print(ch, "x"); }},
      {"printLine", [](Channels& c, int ch) { c.printLine(ch, "x"); }},
      {"writeItems", [](Channels& c, int ch) { c.writeItems(ch, {"x"}); }},
      {"lineInput", [](Channels& c, int ch) { c.lineInput(ch); }},
      {"inputItem", [](Channels& c, int ch) { c.inputItem(ch); }},
      {"eof", [](Channels& c, int ch) { c.eof(ch); }},
      {"bytesWaiting", [](Channels& c, int ch) { c.bytesWaiting(ch); }},
      {"freeSpace", [](Channels& c, int ch) { c.freeSpace(ch); }},
      {"read", [](Channels& c, int ch) { c.read(ch, 1); }},
      {"getRecord", [](Channels& c, int ch) { c.getRecord(ch, 1); }},
      {"putRecord", [](Channels& c, int ch) { c.putRecord(ch, 1, "x"); }},
      {"length", [](Channels& c, int ch) { c.length(ch); }},
  };
  return ops;
}

const ChannelOp& OpNamed(std::string_view name) {
  const auto& ops = AllChannelOps();
  return *std::find_if(ops.begin(), ops.end(), [&](const ChannelOp& o) { return o.name == name; });
}

TEST_F(ChannelsTest, ClosedAndBadChannelsRaise52) {
  for (const ChannelOp& op : AllChannelOps()) {
    for (int ch : {0, 2, 4}) EXPECT_EQ(ErrorOf([&] { op.run(*channels_, ch); }), err::kBadFileNumber) << op.name << ch;
  }
  EXPECT_EQ(ErrorOf([&] { channels_->openOutput(0, "X.TXT"); }), err::kBadFileNumber);
  EXPECT_EQ(ErrorOf([&] { channels_->openInput(4, "X.TXT"); }), err::kBadFileNumber);
  EXPECT_EQ(ErrorOf([&] { channels_->close(4); }), err::kBadFileNumber);
  channels_->close(2);  // closing a closed channel does nothing
  EXPECT_FALSE(channels_->isOpen(2));
  EXPECT_EQ(channels_->name(2), "");
  EXPECT_FALSE(fs::exists(dir_ / "X.TXT"));
}

TEST_F(ChannelsTest, OpeningAnOpenChannelRaises55AndKeepsIt) {
  channels_->openOutput(2, "KEEP.TXT");
  EXPECT_EQ(ErrorOf([&] { channels_->openInput(2, "OTHER.TXT"); }), err::kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([&] { channels_->openPrinter(2, "LPT1:"); }), err::kFileAlreadyOpen);
  EXPECT_EQ(channels_->name(2), "KEEP.TXT");
  channels_->print(2, "still here");
  channels_->close(2);
  EXPECT_EQ(fileBytes("KEEP.TXT"), "still here\x1a");

  channels_->openSerial(1, "COM1:300,N,8,1");
  EXPECT_EQ(ErrorOf([&] { channels_->openSerial(3, "COM2:300,N,8,1"); }), err::kFileAlreadyOpen);
  EXPECT_FALSE(channels_->isOpen(3));
  EXPECT_TRUE(com1_.isOpen());
}

TEST_F(ChannelsTest, OperationsThatDoNotSuitTheChannelRaise54) {
  makeFile("IN.TXT", "line\r\n");
  channels_->openSerial(1, "COM1:300,N,8,1");
  channels_->openInput(2, "IN.TXT");
  channels_->openPrinter(3, "LPT1:");
  const std::map<int, std::vector<std::string>> allowed = {
      {1, {"print", "printLine", "bytesWaiting", "freeSpace", "read"}},
      {2, {"lineInput", "inputItem", "eof"}},
      {3, {"print", "printLine"}},
  };
  for (const auto& [ch, ok] : allowed) {
    for (const ChannelOp& op : AllChannelOps()) {
      if (std::find(ok.begin(), ok.end(), op.name) != ok.end()) continue;
      EXPECT_EQ(ErrorOf([&] { op.run(*channels_, ch); }), err::kBadFileMode) << op.name << " on " << ch;
    }
  }
  channels_->closeAll();
  channels_->openOutput(2, "OUT.TXT");
  channels_->openRandom(3, "R.DAT");
  for (const char* name : {"lineInput", "inputItem", "eof", "bytesWaiting", "read", "getRecord", "length"})
    EXPECT_EQ(ErrorOf([&] { OpNamed(name).run(*channels_, 2); }), err::kBadFileMode) << name << " on output";
  for (const char* name : {"print", "printLine", "writeItems", "lineInput", "eof", "freeSpace"})
    EXPECT_EQ(ErrorOf([&] { OpNamed(name).run(*channels_, 3); }), err::kBadFileMode) << name << " on record file";
}

TEST_F(ChannelsTest, LineEndsSuitTheDevice) {
  channels_->openSerial(1, "COM1:300,N,8,1");
  channels_->openPrinter(3, "lpt2:");
  channels_->openOutput(2, "OUT.TXT");
  for (int ch : {1, 2, 3}) {
    channels_->print(ch, "a");
    channels_->printLine(ch, "b");
  }
  channels_->writeItems(2, {"Baud rate", "300"});
  channels_->writeItems(2, {""});
  channels_->closeAll();
  EXPECT_EQ(com1_.sent, "ab\r");
  EXPECT_EQ(printers_.printed[2], "ab\r<closed>");
  EXPECT_EQ(fileBytes("OUT.TXT"), "ab\r\n\"Baud rate\",\"300\"\r\n\"\"\r\n\x1a");
  EXPECT_FALSE(com1_.isOpen());  // closing the channel hangs up
}

TEST_F(ChannelsTest, ItemsWrittenReadBack) {
  channels_->openOutput(2, "QORVID.DEF");
  channels_->writeItems(2, {"INITIALIII"});
  channels_->writeItems(2, {"Modem init.", "ATZ\rATE0"});
  channels_->writeItems(2, {"Pacing p=", ""});
  channels_->close(2);
  channels_->openInput(2, "qorvid.def");
  std::vector<std::string> items;
  while (!channels_->eof(2)) items.push_back(channels_->inputItem(2));
  EXPECT_EQ(items, (std::vector<std::string>{"INITIALIII", "Modem init.", "ATZ\rATE0", "Pacing p=", ""}));
  EXPECT_EQ(ErrorOf([&] { channels_->lineInput(2); }), err::kInputPastEnd);
}

TEST_F(ChannelsTest, SerialAndRecordChannels) {
  channels_->openSerial(1, "COM1:1200,N,8,1");
  com1_.incoming = "hello";
  EXPECT_EQ(channels_->bytesWaiting(1), 5);
  EXPECT_EQ(channels_->freeSpace(1), 4096 - 5);
  EXPECT_EQ(channels_->read(1, 3), "hel");
  EXPECT_EQ(channels_->name(1), "COM1:1200,N,8,1");

  channels_->openRandom(2, "QORVID.KEY", 128);
  channels_->putRecord(2, 2, "key");
  EXPECT_EQ(channels_->length(2), 256);
  EXPECT_EQ(channels_->getRecord(2, 2).substr(0, 4), std::string("key\0", 4));
  EXPECT_EQ(ErrorOf([&] { channels_->getRecord(2, 0); }), 63);
}

TEST_F(ChannelsTest, PrinterOrPrintoutFile) {
  channels_->openPrinter(3, "LPT1:");
  channels_->print(3, "x");
  channels_->close(3);
  EXPECT_EQ(printers_.printed[1], "x<closed>");

  channels_->openPrinter(3, "PRINTOUT.TXT");
  channels_->printLine(3, "to the file");
  channels_->close(3);
  EXPECT_EQ(fileBytes("PRINTOUT.TXT"), "to the file\r\n\x1a");
  EXPECT_EQ(printers_.printed.size(), 1u);
}

TEST_F(ChannelsTest, PrinterWidthBreaksLongLines) {
  channels_->setPrinterWidth("lpt1:", 10);
  channels_->openPrinter(3, "LPT1:");
  channels_->printLine(3, "abcdefghijklmnopqrstuvwxy");  // 25 characters
  channels_->printLine(3, "0123456789");                 // exactly the width: no extra break
  channels_->print(3, "12345");
  channels_->print(3, "67890ABC");  // the count runs on across writes...
  channels_->print(3, "\n123456789012");  // ...and restarts after a line end
  channels_->close(3);
  EXPECT_EQ(printers_.printed[1],
            "abcdefghij\r\nklmnopqrst\r\nuvwxy\r"
            "0123456789\r"
            "1234567890\r\nABC\n1234567890\r\n12<closed>");

  channels_->setPrinterWidth("LPT1:", 255);  // no limit
  channels_->openPrinter(3, "LPT1:");
  const std::string long_line(600, 'w');
  channels_->printLine(3, long_line);
  channels_->close(3);
  EXPECT_NE(printers_.printed[1].find(long_line + "\r<closed>"), std::string::npos);

  EXPECT_EQ(ErrorOf([&] { channels_->setPrinterWidth("COM1:", 80); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { channels_->setPrinterWidth("LPT4:", 80); }), err::kBadFileName);
  EXPECT_EQ(ErrorOf([&] { channels_->setPrinterWidth("LPT2:", 0); }), err::kIllegalFunctionCall);
  EXPECT_EQ(ErrorOf([&] { channels_->setPrinterWidth("LPT2:", 256); }), err::kIllegalFunctionCall);
}

TEST_F(ChannelsTest, FailedOpenLeavesTheChannelFree) {
  EXPECT_EQ(ErrorOf([&] { channels_->openInput(2, "MISSING.TXT"); }), err::kFileNotFound);
  EXPECT_FALSE(channels_->isOpen(2));
  EXPECT_EQ(ErrorOf([&] { channels_->openSerial(1, "COM9:"); }), err::kBadFileName);
  EXPECT_FALSE(channels_->isOpen(1));
  channels_->openOutput(2, "NOW.TXT");
  EXPECT_TRUE(channels_->isOpen(2));
}

// Each named operation can be made to fail, and fails with the number asked for.
TEST_F(ChannelsTest, EveryOperationChecksInWithTheFaultInjector) {
  makeFile("IN.TXT", "line\r\nmore\r\n");
  makeFile("GONE.TXT", "");
  struct Case {
    const char* op;
    std::function<void(Channels&)> setup;
    std::function<void(Channels&)> action;
  };
  const auto none = [](Channels&) {};
  const std::vector<Case> cases = {
      {"serial.open", none, [](Channels& c) { c.openSerial(1, "COM1:300,N,8,1"); }},
      {"serial.write", [](Channels& c) { c.openSerial(1, "COM1:300,N,8,1"); }, [](Channels& c) { c.printLine(1, "AT"); }},
      {"serial.read", [](Channels& c) { c.openSerial(1, "COM1:300,N,8,1"); }, [](Channels& c) { c.read(1, 1); }},
      {"serial.waiting", [](Channels& c) { c.openSerial(1, "COM1:300,N,8,1"); }, [](Channels& c) { c.bytesWaiting(1); }},
      {"serial.close", [](Channels& c) { c.openSerial(1, "COM1:300,N,8,1"); }, [](Channels& c) { c.close(1); }},
      {"printer.open", none, [](Channels& c) { c.openPrinter(3, "LPT1:"); }},
      {"printer.write", [](Channels& c) { c.openPrinter(3, "LPT1:"); }, [](Channels& c) { c.print(3, "x"); }},
      {"printer.width", none, [](Channels& c) { c.setPrinterWidth("LPT1:", 80); }},
      {"file.open", none, [](Channels& c) { c.openInput(2, "IN.TXT"); }},
      {"file.read", [](Channels& c) { c.openInput(2, "IN.TXT"); }, [](Channels& c) { c.lineInput(2); }},
      {"file.write", [](Channels& c) { c.openOutput(2, "OUT.TXT"); }, [](Channels& c) { c.writeItems(2, {"a"}); }},
      {"file.close", [](Channels& c) { c.openOutput(2, "OUT.TXT"); }, [](Channels& c) { c.close(2); }},
      {"file.delete", none, [](Channels& c) { c.deleteFile("GONE.TXT"); }},
      {"file.list", none, [](Channels& c) { c.listFiles("*.*"); }},
      {"file.get", [](Channels& c) { c.openRandom(2, "R.DAT"); }, [](Channels& c) { c.getRecord(2, 1); }},
      {"file.put", [](Channels& c) { c.openRandom(2, "R.DAT"); }, [](Channels& c) { c.putRecord(2, 1, "x"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    c.setup(*channels_);
    const int fired = faults_.fired();
    faults_.failNext(c.op, err::kDeviceIoError);
    EXPECT_EQ(ErrorOf([&] { c.action(*channels_); }), err::kDeviceIoError);
    EXPECT_EQ(faults_.fired(), fired + 1);
    EXPECT_EQ(ErrorOf([&] { c.action(*channels_); }), 0);  // the fault was for one call only
    channels_->closeAll();
  }
  EXPECT_FALSE(fs::exists(dir_ / "GONE.TXT"));
}

TEST_F(ChannelsTest, FaultsCanAimAtOneFileByName) {
  makeFile("A.TXT", "a");
  faults_.failAlways("file.open", err::kDiskNotReady, "b.txt");
  channels_->openInput(2, "A.TXT");
  EXPECT_EQ(ErrorOf([&] { channels_->openOutput(3, "B.TXT"); }), err::kDiskNotReady);
  EXPECT_FALSE(channels_->isOpen(3));
  EXPECT_FALSE(fs::exists(dir_ / "B.TXT"));
}

TEST_F(ChannelsTest, CloseAllClosesEveryChannelEvenAfterAFailure) {
  channels_->openSerial(1, "COM1:300,N,8,1");
  channels_->openOutput(2, "TWO.TXT");
  channels_->openOutput(3, "THREE.TXT");
  channels_->print(2, "two");
  channels_->print(3, "three");
  faults_.failNext("serial.close", err::kDeviceIoError);
  faults_.failNext("file.close", err::kDiskFull, "TWO");
  EXPECT_EQ(ErrorOf([&] { channels_->closeAll(); }), err::kDeviceIoError);  // the first failure
  for (int ch = 1; ch <= 3; ++ch) EXPECT_FALSE(channels_->isOpen(ch)) << ch;
  EXPECT_FALSE(com1_.isOpen());
  EXPECT_EQ(fileBytes("TWO.TXT"), "two\x1a");  // a failing close still writes and closes the file
  EXPECT_EQ(fileBytes("THREE.TXT"), "three\x1a");
}

}  // namespace
}  // namespace zarnok
