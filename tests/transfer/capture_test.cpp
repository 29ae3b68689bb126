// Capturing received text into a file: the start, the buffers behind XOFF/XON, the end, and
// floods and full disks that must not lose or double a byte.
#include "core/base/capture_channel.h"

#include <random>

#include "support/file_size_limit.h"

#include "transfer/transfer_test.h"

namespace zarnok::testing {
namespace {

class CaptureTest : public TransferTest {
 protected:
  void StartCapture(std::string_view name = "cap.txt") {
    Answer("Alt-R", name);
    ASSERT_TRUE(st().CaptureActive) << Screen();
  }
  void EndCapture() {
    Press("Alt-R");
    ASSERT_FALSE(st().CaptureActive);
  }
  static long Count(const std::string& s, char c) { return std::count(s.begin(), s.end(), c); }
  // Text with every byte value but ESC (which would start an escape sequence on the screen).
  static std::string Noise(std::size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) {
      do {
        c = static_cast<char>(rng() & 0xFF);
      } while (c == kEsc);
    }
    return s;
  }
  // Virtual times of the program's XOFF and XON bytes on the line.
  std::vector<std::pair<char, Nanos>> FlowBytes() {
    std::vector<std::pair<char, Nanos>> out;
    for (const SimLineEvent& e : sim.com1().events()) {
      if (e.kind != SimLineEvent::Kind::Write) continue;
      for (char c : e.data) {
        if (c == kXoff || c == kXon) out.emplace_back(c, e.at);
      }
    }
    return out;
  }
};

TEST_F(CaptureTest, ACaptureKeepsEveryReceivedByteAndEndsWithTheEndOfFileByte) {
  StartCapture();
  EXPECT_EQ(RowRaw(25).substr(0, 79), "\x10" + std::string(" Receiving B:CAP.TXT  (ALT-R to Terminate)").append(36, ' '));
  // Opening the file held the remote; the terminal loop releases it.
  EXPECT_EQ(Written(), "\x13\x11");
  Receive("hello\r\nworld\x1b[0m\x13 line feeds and control codes go to the file\r\n");
  EndCapture();
  EXPECT_TRUE(ShowsLine("===RECEIPT OF FILE B:CAP.TXT TERMINATED===")) << Screen();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "hello\r\nworld\x1b[0m\x13 line feeds and control codes go to the file\r\n\x1A");
  EXPECT_EQ(Written(), "\x13\x11\x13\x11");  // closing the file holds the remote once more
  EXPECT_EQ(RowRaw(25).substr(1, 16), "Fn-E=Cont. Print");
}

TEST_F(CaptureTest, ThreeHundredCharactersStayInTwoBuffersWithoutXoff) {
  StartCapture();
  sim.com1().clearWritten();
  Receive(std::string(300, 'a'));
  EXPECT_EQ(st().CaptureBuffers[1].size(), 255u);
  EXPECT_EQ(st().CaptureBuffers[2].size(), 45u);
  EXPECT_EQ(st().CurrentBuffer, 2);
  EXPECT_EQ(Written(), "");
  EndCapture();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), std::string(300, 'a') + "\x1A");
}

TEST_F(CaptureTest, TheThirdBufferHoldsTheRemoteUntilAQuietSampleThenWritesAndReleases) {
  StartCapture();
  sim.com1().clearWritten();
  const std::size_t before = FlowBytes().size();
  Receive(std::string(520, 'b'));
  const auto flow = FlowBytes();
  ASSERT_EQ(flow.size(), before + 2);
  EXPECT_EQ(flow[before].first, kXoff);
  EXPECT_EQ(flow[before + 1].first, kXon);
  EXPECT_GE(flow[before + 1].second - flow[before].second, Ticks(6) - 1);  // one quiet sample
  EXPECT_EQ(st().CaptureBuffers[1], "");
  EXPECT_EQ(st().CurrentBuffer, 1);
  EXPECT_FALSE(st().XoffSent);
  EndCapture();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), std::string(520, 'b') + "\x1A");
}

TEST_F(CaptureTest, AChunkThatFillsABufferLeavesItFullAndTheNextByteStartsAnother) {
  StartCapture();
  Receive(std::string(255, 'c'));
  EXPECT_EQ(st().CurrentBuffer, 1);
  EXPECT_EQ(st().CaptureBuffers[1].size(), 255u);
  Receive("d");
  EXPECT_EQ(st().CurrentBuffer, 2);
  EXPECT_EQ(st().CaptureBuffers[2], "d");
}

TEST_F(CaptureTest, ACaptureIntoAnExistingFileAppends) {
  WriteDiskFile("LOG.TXT", "old line\r\n\x1A");
  StartCapture("log.txt");
  Receive("new line\r\n");
  EndCapture();
  EXPECT_EQ(ReadDiskFile("LOG.TXT"), "old line\r\nnew line\r\n\x1A");
}

TEST_F(CaptureTest, EndingWithNothingBufferedStillClosesTheFileAndSaysSo) {
  StartCapture();
  EndCapture();
  EXPECT_TRUE(ShowsLine("===RECEIPT OF FILE B:CAP.TXT TERMINATED===")) << Screen();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "\x1A");
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
}

TEST_F(CaptureTest, WithMessagesOnTheRemoteIsToldAtTheStartAndTheEnd) {
  st().MessagesOn = true;
  StartCapture();
  EXPECT_EQ(Written(), "\x13\a\r===READY TO RECEIVE===\r\x11");
  sim.com1().clearWritten();
  EndCapture();
  EXPECT_EQ(Written(), "\x13\x11\a\r===FILE RECEIVED===\r");
}

TEST_F(CaptureTest, AFloodFromARemoteThatHonoursXoffIsCapturedExactly) {
  const std::string data = Noise(3 << 20);
  std::size_t sent = 0;
  bool held = false;
  // The remote sends bursts larger than the five buffers, stops at XOFF and goes on at XON.
  sim.com1().setResponder([&](SimLine& line, std::string_view written) {
    for (char c : written) {
      if (c == kXoff) held = true;
      if (c == kXon && held && sent < data.size()) {
        held = false;
        const std::size_t n = std::min<std::size_t>(2000, data.size() - sent);
        line.send(std::string_view(data).substr(sent, n));
        sent += n;
      }
    }
  });
  StartCapture();
  ASSERT_EQ(sent, data.size()) << "the remote was not released to the end";
  EXPECT_FALSE(st().XoffSent);
  EndCapture();
  const std::string file = ReadDiskFile("CAP.TXT");
  ASSERT_EQ(file.size(), data.size() + 1);
  EXPECT_TRUE(file.compare(0, data.size(), data) == 0) << "the captured bytes differ";
  const std::string w = Written();
  EXPECT_EQ(Count(w, kXoff), Count(w, kXon));
}

TEST_F(CaptureTest, AFloodFromARemoteThatIgnoresXoffIsCapturedExactly) {
  const std::string data = Noise(2 << 20, 7);
  StartCapture();
  sim.com1().send(data);  // all at once, whatever the program sends back
  Run();
  EXPECT_EQ(sim.com1().pendingBytes(), 0u);
  EndCapture();
  const std::string file = ReadDiskFile("CAP.TXT");
  ASSERT_EQ(file.size(), data.size() + 1);
  EXPECT_TRUE(file.compare(0, data.size(), data) == 0) << "the captured bytes differ";
}

TEST_F(CaptureTest, ARemoteThatIgnoresXoffOnALineThatOverrunsLosesOnlyWhatTheLineLost) {
  // Numbered lines, so a byte written twice or out of order would show.
  std::string text;
  for (int i = 0; text.size() < 100'000; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "%07d\r\n", i);
    text += line;
  }
  sim.com1().setOverruns(true);
  StartCapture();
  // 57600 baud: faster than a capture writes (about 4 KB a second), so the receive buffer
  // fills while the disk is written, and the port reports the bytes it had to drop.
  sim.com1().stream(text, 5760, /*honours_xoff=*/false);
  Run();
  ASSERT_FALSE(sim.com1().streaming());
  const auto& errors = sim.errorsLogged();
  const long overflows = std::count_if(errors.begin(), errors.end(),
                                       [](const PlatformError& e) { return e.number() == err::kCommBufferOverflow; });
  EXPECT_GT(overflows, 0);
  EndCapture();
  std::string file = ReadDiskFile("CAP.TXT");
  ASSERT_FALSE(file.empty());
  ASSERT_EQ(file.back(), '\x1A');
  file.pop_back();
  EXPECT_LT(file.size(), text.size());     // the line lost some while the disk was written
  EXPECT_GT(file.size(), text.size() / 4);  // and capturing went on after each loss
  // The file is runs of the text in order, and a run ends only where the port reported a loss.
  std::size_t at = 0;
  long gaps = 0;
  for (std::size_t i = 0; i < file.size();) {
    if (at < text.size() && file[i] == text[at]) {
      ++i;
      ++at;
      continue;
    }
    const std::size_t next = text.find(file.substr(i, 20), at);  // 20 bytes name a place
    ASSERT_NE(next, std::string::npos) << "bytes the line never sent, or out of order, at " << i;
    at = next;
    ++gaps;
  }
  EXPECT_LE(gaps, overflows);
}

TEST_F(CaptureTest, AFullDiskEndsTheReceiveAndKeepsWhatWasWrittenBefore) {
  struct Case {
    const char* name;
    bool close_fails_too;
  };
  for (const Case& c : {Case{"LATER.TXT", false}, Case{"FULL.TXT", true}}) {
    SCOPED_TRACE(c.name);
    sim.screen().clear();
    sim.screen().locate(2, 1);
    StartCapture(c.name);
    Receive(std::string(520, 'e'));  // written behind XOFF: three buffers
    sim.faults().failAlways("file.write", err::kDiskFull, c.name);
    if (c.close_fails_too) sim.faults().failAlways("file.close", err::kDiskFull, c.name);
    const int beeps = sim.beeps();
    Receive(std::string(520, 'f'));
    sim.faults().clear();
    EXPECT_FALSE(st().CaptureActive);
    EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
    int full_messages = 0;
    for (int r = 1; r <= 24; ++r) full_messages += Row(r) == "===DISK IS FULL===";
    EXPECT_EQ(full_messages, 1) << Screen();
    EXPECT_TRUE(ShowsLine("===DISK IS FULL===")) << Screen();
    EXPECT_TRUE(ShowsLine(std::string("===RECEIPT OF FILE B:") + c.name + " TERMINATED===")) << Screen();
    EXPECT_GE(sim.beeps() - beeps, 2);
    const std::string file = ReadDiskFile(c.name);
    EXPECT_EQ(file.substr(0, 520), std::string(520, 'e'));
    EXPECT_EQ(file.find('f'), std::string::npos);
    EXPECT_FALSE(st().XoffSent);
  }
}

TEST_F(CaptureTest, EachFlushIsOnTheDiskWhileTheCaptureRuns) {
  // What is written behind XOFF is in the file at once: a kill or a lost terminal afterwards
  // loses only what the buffers still hold.
  StartCapture();
  const std::string text = Noise(10'000, 7);
  std::size_t sent = 0;
  for (const std::size_t burst : {520u, 1275u, 2000u, 6205u}) {
    Receive(text.substr(sent, burst));
    sent += burst;
    const std::string on_disk = ReadDiskFile("CAP.TXT");
    const std::size_t held = st().CaptureBuffers[1].size() + st().CaptureBuffers[2].size();
    EXPECT_EQ(on_disk.size() + held, sent) << "after " << sent << " bytes";
    EXPECT_EQ(on_disk, text.substr(0, on_disk.size()));
    EXPECT_LT(held, 2 * kMaxText);
  }
  EndCapture();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), text + "\x1A");
}

TEST_F(CaptureTest, ASecondCaptureIntoTheFileKeepsTheCtrlZsTheFirstReceived) {
  // A DOS listing ends its text with Ctrl-Z, and more text follows on the line.
  const std::string listing = std::string(60, 'x') + "\r\n\x1A" + std::string(47, 'y') + "\r\n";
  StartCapture();
  Receive(listing);
  EndCapture();
  StartCapture();
  Receive("second call\r\n");
  EndCapture();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), listing + "second call\r\n\x1A");
}

// A host disk that fills up (a file-size limit stands in for it): the flush that meets it
// reports it while the capture runs, and what reached the disk before stays.
TEST_F(CaptureTest, AFullHostDiskIsSeenAtTheFlushThatMeetsIt) {
  FileSizeLimit limit(4000);
  StartCapture();
  const std::string text = Noise(10'000, 3);
  for (std::size_t at = 0; at < text.size() && st().CaptureActive; at += 1000) Receive(text.substr(at, 1000));
  EXPECT_FALSE(st().CaptureActive) << Screen();
  EXPECT_TRUE(ShowsLine("===DISK IS FULL===")) << Screen();
  EXPECT_TRUE(ShowsLine("===RECEIPT OF FILE B:CAP.TXT TERMINATED===")) << Screen();
  const std::string file = ReadDiskFile("CAP.TXT");
  EXPECT_EQ(file.size(), 4000u);
  EXPECT_EQ(file, text.substr(0, 4000));
}

// The disk fills up with the text that ending the capture writes: one message, the capture
// ends, and the terminal goes on.
TEST_F(CaptureTest, AFullHostDiskAtTheEndOfTheCaptureIsToldOnce) {
  StartCapture("FULL.TXT");
  Receive("a line that has nowhere to go\r\n");
  {
    FileSizeLimit full(0);
    Press("Alt-R");
  }
  int full_messages = 0;
  for (int r = 1; r <= 24; ++r) full_messages += Row(r) == "===DISK IS FULL===";
  EXPECT_EQ(full_messages, 1) << Screen();
  EXPECT_FALSE(st().CaptureActive);
  EXPECT_FALSE(sim.platform().channels.isOpen(kCaptureChannel));
  EXPECT_EQ(RowRaw(25).substr(1, 16), "Fn-E=Cont. Print") << Screen();
  sim.com1().clearWritten();
  Type("k");
  EXPECT_EQ(Written(), "k");
}

TEST_F(CaptureTest, AFileThatCannotBeCreatedIsReportedAndCancellingReleasesTheRemote) {
  sim.faults().failNext("file.open", err::kWriteProtected, "CAP.TXT");
  Answer("Alt-R", "cap.txt");
  EXPECT_EQ(Row(5), "*** Disk is write protected. Try again.") << Screen();
  EXPECT_EQ(Written(), "\x13");
  Press("Enter");
  EXPECT_EQ(Written(), "\x13\x11");
  EXPECT_FALSE(st().XoffSent);
  EXPECT_FALSE(st().CaptureActive);
}

TEST_F(CaptureTest, ARunningCaptureLosesNothingToAnotherCommandsFailedOpen) {
  StartCapture();
  Receive("first part\r\n");
  Answer("Alt-T", "../secret");
  EXPECT_TRUE(ScreenHas("*** Not a valid file name. Try again.")) << Screen();
  Press("Enter");
  Receive("second part\r\n");
  EndCapture();
  EXPECT_EQ(ReadDiskFile("CAP.TXT"), "first part\r\nsecond part\r\n\x1A");
}

}  // namespace
}  // namespace zarnok::testing
