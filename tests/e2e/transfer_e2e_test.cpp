// File transfers of the real program in tmux against a peer on a pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "e2e_support.h"
#include "pty_session_test.h"

namespace zarnok::e2e {
namespace {

// Printable lines with CR LF ends and a last line found nowhere else.
std::string TextOfSize(std::size_t size) {
  std::mt19937 rng(42);
  std::string text;
  while (text.size() + 100 < size) {
    const std::size_t len = rng() % 79;
    for (std::size_t i = 0; i < len; ++i) text.push_back(static_cast<char>(' ' + rng() % 95));
    text += "\r\n";
  }
  text.append(size - text.size() - 12, '.');
  return text + "\r\nTHE-LAST\r\n";
}

class TransferE2ETest : public PtySessionTest {
 protected:
  void SetUp() override {
    StartZarnok();
    if (!HasFatalFailure()) ToTerminal();
  }
};

// A remote that sends as fast as the line takes it, stops at XOFF and goes on at XON.
class XonXoffSender {
 public:
  XonXoffSender(int fd, std::string data) : fd_(fd), data_(std::move(data)) {
    thread_ = std::thread([this] { run(); });
  }
  ~XonXoffSender() {
    stop_ = true;
    thread_.join();
  }
  bool done() const { return done_; }
  long xoffs() const { return xoffs_; }
  // True while the last flow byte from the program was XON (or none came).
  bool released() const { return !held_; }

 private:
  void takeFlowBytes() {
    char buf[512];
    for (ssize_t n; (n = ::read(fd_, buf, sizeof buf)) > 0;) {
      for (ssize_t i = 0; i < n; ++i) {
        if (buf[i] == '\x13') {
          held_ = true;
          ++xoffs_;
        }
        if (buf[i] == '\x11') held_ = false;
      }
    }
  }
  void run() {
    std::size_t sent = 0;
    while (!stop_) {
      takeFlowBytes();
      if (held_ || sent == data_.size()) {
        if (sent == data_.size()) done_ = true;
        pollfd p{fd_, POLLIN, 0};
        ::poll(&p, 1, 50);
        continue;
      }
      const std::size_t n = std::min<std::size_t>(256, data_.size() - sent);
      const ssize_t w = ::write(fd_, data_.data() + sent, n);
      if (w > 0) {
        sent += static_cast<std::size_t>(w);
      } else {
        pollfd p{fd_, POLLOUT | POLLIN, 0};
        ::poll(&p, 1, 50);
      }
    }
  }

  int fd_;
  std::string data_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  std::atomic<bool> held_{false};
  std::atomic<long> xoffs_{0};
};

// The capture is written behind XOFF after a quiet sample of six clock ticks, so it takes in
// at most five buffers of 255 bytes a third of a second, and a sample that finds more arriving
// is taken again: 2 to 4 KB a second, whatever the line's speed, so 1 MiB takes 5 to 9 minutes.
// The release build captures the whole MiB; the sanitizer build, which runs the same program
// code, a slice of it. ZARNOK_E2E_CAPTURE_BYTES asks for another size.
std::size_t CaptureSize() {
  if (const char* v = std::getenv("ZARNOK_E2E_CAPTURE_BYTES")) return std::strtoul(v, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
  return 64 * 1024;
#else
  return 1024 * 1024;
#endif
}

TEST_F(TransferE2ETest, ATextFromARemoteThatHonoursXoffIsCapturedByteForByte) {
  const std::size_t size = CaptureSize();
  const std::string text = TextOfSize(size);
  tmux_->keys("M-r");
  ASSERT_TRUE(tmux_->waitFor("===RECEIVE A FILE===")) << tmux_->screenText();
  tmux_->type("capture.txt");
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("Receiving B:CAPTURE.TXT")) << tmux_->screenText();
  {
    XonXoffSender sender(peer_.fd(), text);
    const double seconds = 60.0 + static_cast<double>(size) / 1000;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!(sender.done() && sender.released() && tmux_->shows("THE-LAST")) &&
           std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(sender.done()) << "the remote was held too long";
    ASSERT_TRUE(tmux_->shows("THE-LAST")) << tmux_->screenText();
    EXPECT_GT(sender.xoffs(), 0) << "the capture never held the remote";
  }
  tmux_->keys("M-r");
  ASSERT_TRUE(tmux_->waitFor("===RECEIPT OF FILE B:CAPTURE.TXT TERMINATED===")) << tmux_->screenText();
  // The message comes first; the file is closed once the line has been quiet for a sample.
  std::string file;
  for (int i = 0; i < 100 && (file = dir_.read("CAPTURE.TXT")).size() <= text.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(file.size(), text.size() + 1);
  EXPECT_TRUE(file.compare(0, text.size(), text) == 0) << "the captured text differs";
  EXPECT_EQ(file.back(), '\x1A');
}

TEST_F(TransferE2ETest, ABinaryFileWithEveryByteValueArrivesByteForByte) {
  std::string data(1 << 20, '\0');
  std::mt19937 rng(7);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i < 256 ? i : rng() & 0xFF);
  dir_.write("BIN.DAT", data);
  tmux_->keys("M-t");
  ASSERT_TRUE(tmux_->waitFor("===TRANSMIT A FILE===")) << tmux_->screenText();
  tmux_->type("bin.dat=b");
  tmux_->keys("Enter");
  const std::string expected = std::string("\x0E" "T 0\r") + data;
  std::string got = peer_.readUntil(data.substr(data.size() - 64), 60);
  EXPECT_TRUE(tmux_->waitFor("===END OF FILE B:BIN.DAT===", 20)) << tmux_->screenText();
  got = peer_.readUntil(expected + "never", 0.5);  // anything after the file would show here
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes on the line differ";
}

// A drive whose folder has gone, a folder that takes no new file, and a full disk, on the host.
TEST(TransferFaultsE2ETest, MissingDriveReadOnlyFolderAndFullDiskGiveTheirMessages) {
  TempFolder dir;
  const std::string gone = dir.file("gone");
  const std::string locked = dir.file("locked");
  std::filesystem::create_directories(gone);
  std::filesystem::create_directories(locked);
  std::filesystem::create_symlink("/dev/full", dir.file("FULL.TXT"));
  const std::string link = dir.file("line");
  Tmux tmux(ZarnokCommand("--com1 pty:" + link + " --drive C=" + gone + " --drive D=" + locked), dir.path());
  ASSERT_TRUE(tmux.waitFor("Hit any key to continue ...")) << tmux.screenText();
  PtyPeer peer;
  ASSERT_TRUE(peer.open(link));
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===Proceed ...")) << tmux.screenText();
  std::filesystem::remove(gone);
  // As root, file modes do not stop a write; an immutable folder does.
  const bool locked_ok = std::system(("chattr +i " + Quote(locked) + " 2>/dev/null").c_str()) == 0;

  tmux.keys("M-r");
  tmux.type("c:cap.txt");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.waitFor("*** Check disk drive. Try again.")) << tmux.screenText();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("===CANCELLED===")) << tmux.screenText();
  if (locked_ok) {
    ASSERT_TRUE(tmux.clearScreen()) << tmux.screenText();
    tmux.keys("M-r");
    tmux.type("d:cap.txt");
    tmux.keys("Enter");
    EXPECT_TRUE(tmux.waitFor("*** Disk is write protected. Try again.")) << tmux.screenText();
    tmux.keys("Enter");
    std::system(("chattr -i " + Quote(locked)).c_str());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(locked) / "CAP.TXT"));
  }

  ASSERT_TRUE(tmux.clearScreen()) << tmux.screenText();
  tmux.keys("M-r");
  tmux.type("full.txt");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.waitFor("Receiving B:FULL.TXT")) << tmux.screenText();
  peer.send("a line that has nowhere to go\r\n");
  ASSERT_TRUE(tmux.waitFor("nowhere to go")) << tmux.screenText();
  tmux.keys("M-r");
  EXPECT_TRUE(tmux.waitFor("===DISK IS FULL===")) << tmux.screenText();
  // The terminal goes on.
  peer.send("still here\r\n");
  EXPECT_TRUE(tmux.waitFor("still here")) << tmux.screenText();
}

}  // namespace
}  // namespace zarnok::e2e
