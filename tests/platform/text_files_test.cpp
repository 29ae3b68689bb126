#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/disk.h"
#include "platform/error.h"
#include "support/file_size_limit.h"
#include "support/platform_test_util.h"

namespace zarnok {
namespace {

namespace fs = std::filesystem;

class TextFilesTest : public ::testing::Test {
 protected:
  TextFilesTest() {
    DriveMap map;
    map.current = dir_;
    disk_ = std::make_unique<Disk>(map);
  }

  void put(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  std::string get(const std::string& name) {
    std::ifstream in(dir_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> allLines(const std::string& name) {
    auto in = disk_->openInput(name);
    std::vector<std::string> lines;
    while (!in->atEnd()) lines.push_back(in->readLine());
    EXPECT_EQ(ErrorOf([&] { in->readLine(); }), err::kInputPastEnd);
    return lines;
  }
  std::vector<std::string> allItems(const std::string& name) {
    auto in = disk_->openInput(name);
    std::vector<std::string> items;
    while (!in->atEnd()) items.push_back(in->readItem());
    EXPECT_EQ(ErrorOf([&] { in->readItem(); }), err::kInputPastEnd);
    return items;
  }

  ScratchFolder scratch_{"text"};
  fs::path dir_ = scratch_.path();
  std::unique_ptr<Disk> disk_;
};

using Lines = std::vector<std::string>;

TEST_F(TextFilesTest, WrittenFileEndsWithOneEndOfFileByte) {
  auto out = disk_->openOutput("OUT.TXT");
  out->write("first\r\n");
  out->write("second\r\n");
  out->close();
  out->close();  // a second close changes nothing
  EXPECT_EQ(get("OUT.TXT"), "first\r\nsecond\r\n\x1a");

  disk_->openOutput("OUT.TXT")->close();  // opening for output truncates
  EXPECT_EQ(get("OUT.TXT"), "\x1a");
}

TEST_F(TextFilesTest, LinesEndAtCrLfCrOrLfAndDataEndsAtByte26) {
  put("IN.TXT", "one\r\ntwo\rthree\nfour\r\n\r\nsix\x1ahidden\r\n");
  EXPECT_EQ(allLines("IN.TXT"), (Lines{"one", "two", "three", "four", "", "six"}));

  put("LAST.TXT", "no line end");
  EXPECT_EQ(allLines("LAST.TXT"), (Lines{"no line end"}));

  put("EMPTY.TXT", "\x1a");
  EXPECT_TRUE(disk_->openInput("EMPTY.TXT")->atEnd());
  EXPECT_EQ(ErrorOf([&] { disk_->openInput("EMPTY.TXT")->readLine(); }), err::kInputPastEnd);
}

TEST_F(TextFilesTest, LongLinesContinueAsTheNextLine) {
  const std::string x300(300, 'x');
  const std::string y255(255, 'y');
  put("LONG.TXT", x300 + "\r\n" + y255 + "\r\nend\r\n");
  EXPECT_EQ(allLines("LONG.TXT"), (Lines{std::string(255, 'x'), std::string(45, 'x'), y255, "end"}));
}

TEST_F(TextFilesTest, BigFileWithLineEndsAcrossBufferRefills) {
  // Lines of every length up to 255 run over many buffer refills; a CR LF split between two
  // reads must still make one line end.
  std::string data;
  Lines expected;
  for (int i = 0; data.size() < 1024 * 1024; ++i) {
    std::string line(static_cast<std::size_t>(i % 256), static_cast<char>('a' + i % 26));
    if (line.size() == 256) line.pop_back();
    data += line + "\r\n";
    expected.push_back(line);
  }
  put("BIG.TXT", data + "\x1a");
  EXPECT_EQ(allLines("BIG.TXT"), expected);
}

TEST_F(TextFilesTest, ItemsQuotedOrPlain) {
  put("ITEMS.TXT",
      "\"INITIALII\"\r\n"
      "\"Baud rate\",\"300\"\r\n"
      "  \"with, comma\",  plain value   ,\"two\r\nlines\"\r\n"
      "\"\",\"x\"junk after,next\r\n"
      "last");
  EXPECT_EQ(allItems("ITEMS.TXT"),
            (Lines{"INITIALII", "Baud rate", "300", "with, comma", "plain value", "two\r\nlines", "", "x", "next", "last"}));
}

TEST_F(TextFilesTest, ItemsAreCutAt255Characters) {
  const std::string q300(300, 'q');
  const std::string p300(300, 'p');
  put("BIG.TXT", "\"" + q300 + "\"," + p300 + ",after\r\n");
  EXPECT_EQ(allItems("BIG.TXT"), (Lines{std::string(255, 'q'), std::string(255, 'p'), "after"}));
}

TEST_F(TextFilesTest, AppendRemovesOnlyTheEndOfFileByteThatEndsTheFile) {
  // Received text may hold Ctrl-Z anywhere: only the byte 26 closing left as the file's last
  // byte is where writing resumes.
  const std::string tail(100, 't');
  const struct {
    const char* name;
    std::string before;
    std::string after;  // once "more" is appended and the file closed
  } cases[] = {
      {"LOG.TXT", "old\r\n\x1a", "old\r\nmore\x1a"},
      {"TAIL.TXT", std::string(300, 'h') + tail + "\x1a" "garbage\x1a",
       std::string(300, 'h') + tail + "\x1a" "garbage" "more\x1a"},
      {"CTRLZ.TXT", "type listing \x1a with text after it\r\n", "type listing \x1a with text after it\r\nmore\x1a"},
      {"TWO.TXT", "ends in its own Ctrl-Z\x1a\x1a", "ends in its own Ctrl-Z\x1amore\x1a"},
      {"EMPTY.TXT", "", "more\x1a"},
  };
  for (const auto& c : cases) {
    put(c.name, c.before);
    auto out = disk_->openAppend(c.name);
    out->write("more");
    out->close();
    EXPECT_EQ(get(c.name), c.after) << c.name;
  }
}

TEST_F(TextFilesTest, EveryWriteIsInTheFileAtOnce) {
  // A capture's flush is on the disk while it runs: a kill before the close loses nothing.
  auto out = disk_->openAppend("CAP.TXT");
  out->write("first flush ");
  EXPECT_EQ(get("CAP.TXT"), "first flush ");
  out->write("second");
  EXPECT_EQ(get("CAP.TXT"), "first flush second");
  out->close();
  EXPECT_EQ(get("CAP.TXT"), "first flush second\x1a");
}

TEST_F(TextFilesTest, AppendIgnoresAnEndByteBeforeTheLast128Bytes) {
  const std::string body = "a\x1a" + std::string(200, 'b');
  put("EARLY.TXT", body);
  auto out = disk_->openAppend("EARLY.TXT");
  out->write("X");
  out->close();
  EXPECT_EQ(get("EARLY.TXT"), body + "X\x1a");

  out = disk_->openAppend("NEW.TXT");  // created when missing
  out->write("x");
  out->close();
  EXPECT_EQ(get("NEW.TXT"), "x\x1a");
}

TEST_F(TextFilesTest, DiskFullIsReportedWhenWritingOrClosing) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  DriveMap map;
  map.current = "/dev";
  Disk dev(map);
  auto out = dev.openOutput("full");  // every write to it fails with "no space left"
  int number = ErrorOf([&] {
    for (int i = 0; i < 100; ++i) out->write(std::string(4096, 'x'));
  });
  if (number == 0) number = ErrorOf([&] { out->close(); });
  EXPECT_EQ(number, err::kDiskFull);

  // Small writes go out at once too: the failure comes with the write, and closing does not
  // try again with the end-of-file byte.
  auto small = dev.openOutput("full");
  EXPECT_EQ(ErrorOf([&] { small->write("abc"); }), err::kDiskFull);
  EXPECT_EQ(ErrorOf([&] { small->close(); }), 0);

  // Text that fits and an end-of-file byte that does not: the close reports it.
  testing::FileSizeLimit limit(3);
  auto fits = disk_->openOutput("FITS.TXT");
  fits->write("abc");
  EXPECT_EQ(ErrorOf([&] { fits->close(); }), err::kDiskFull);
  EXPECT_EQ(get("FITS.TXT"), "abc");
}

}  // namespace
}  // namespace zarnok
