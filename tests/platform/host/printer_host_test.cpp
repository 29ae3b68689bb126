#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/error.h"
#include "platform/host/host_platform.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

// A printer command finishes in its own time: wait (a little) for the file it writes.
std::string WaitForContent(const fs::path& p, const std::string& expected) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string got = ReadFile(p);
  while (got != expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    got = ReadFile(p);
  }
  return got;
}

class HostPrinterTest : public ::testing::Test {
 protected:
  HostPrinterTest() {
    dir_ = fs::temp_directory_path() / ("zarnok-printer-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~HostPrinterTest() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path dir_;
};

// The program's lines end in a lone CR, sometimes CR LF, and a CR LF may be split over two
// writes; the host sees ordinary lines either way.
void PrintMixedLineEnds(PrinterDevice& printer) {
  printer.write("first\r");
  printer.write("second\r\nthird\r");
  printer.write("\nfourth\n\rfifth");
}
const char kHostLines[] = "first\nsecond\nthird\nfourth\n\nfifth";

TEST_F(HostPrinterTest, FilePrinterAppendsOrdinaryLines) {
  const fs::path out = dir_ / "printout.txt";
  std::ofstream(out) << "earlier\n";
  auto printers = MakeHostPrinters(out.string());
  auto printer = printers->open(1);
  PrintMixedLineEnds(*printer);
  printer->close();
  EXPECT_EQ(ReadFile(out), std::string("earlier\n") + kHostLines);

  auto fresh = MakeHostPrinters((dir_ / "new.txt").string())->open(1);  // created at open
  EXPECT_TRUE(fs::exists(dir_ / "new.txt"));
}

// A printer that cannot be opened, or stops taking text, is a printer that does not answer.
TEST_F(HostPrinterTest, FilePrinterThatCannotBeOpenedDoesNotAnswer) {
  auto printers = MakeHostPrinters((dir_ / "no such folder" / "out.txt").string());
  EXPECT_EQ(ErrorOf([&] { printers->open(1); }), err::kDeviceTimeout);
}

TEST_F(HostPrinterTest, FullDiskIsOutOfPaper) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  auto printer = MakeHostPrinters("/dev/full")->open(1);
  EXPECT_EQ(ErrorOf([&] { printer->write("line\r"); }), err::kOutOfPaper);
}

TEST_F(HostPrinterTest, NoPrinterOpensButTimesOut) {
  auto none = MakeHostPrinters("");
  auto printer = none->open(1);
  printer->write("");  // nothing to send, nothing to fail
  EXPECT_EQ(ErrorOf([&] { printer->write("x"); }), err::kDeviceTimeout);
  printer->close();

  // LPT2 and LPT3 are never connected.
  auto printers = MakeHostPrinters((dir_ / "lpt1.txt").string());
  for (int n : {2, 3}) EXPECT_EQ(ErrorOf([&] { printers->open(n)->write("x"); }), err::kDeviceTimeout) << n;
  EXPECT_FALSE(fs::exists(dir_ / "lpt1.txt"));
}

TEST_F(HostPrinterTest, PipePrinterFeedsTheCommand) {
  const fs::path out = dir_ / "piped.txt";
  auto printers = MakeHostPrinters("|cat > '" + out.string() + "'");
  auto printer = printers->open(1);
  PrintMixedLineEnds(*printer);
  printer->close();
  EXPECT_EQ(WaitForContent(out, kHostLines), kHostLines);

  // A second job on the same printer: a new command.
  printer = printers->open(1);
  printer->write("again\r");
  printer->close();
  EXPECT_EQ(WaitForContent(out, "again\n"), "again\n");
}

TEST_F(HostPrinterTest, PipeCommandThatEndsStopsAnsweringWithoutACrash) {
  auto printer = MakeHostPrinters("|exit 0")->open(1);
  // The command may not have ended yet; keep printing until the pipe reports it.
  int number = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (number == 0 && std::chrono::steady_clock::now() < deadline) {
    number = ErrorOf([&] { printer->write(std::string(512, 'x') + "\r"); });
    if (number == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(number, err::kDeviceTimeout);
  printer->close();
}

}  // namespace
}  // namespace zarnok
