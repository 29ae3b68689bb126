// The real program at its first start on a disk that takes no more bytes: the program may not
// make any file longer than 0 bytes (RLIMIT_FSIZE 0; writes fail with EFBIG as on a full disk).
// Its standard error goes through a pipe, which the limit does not touch.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

class FullDiskE2ETest : public ::testing::Test {
 protected:
  void Start() {
    const std::string program = "( trap '' XFSZ; ulimit -f 0; " + ZarnokCommand("--com1 loopback") +
                                "; echo \"exit $?\" >&2 ) 2>&1 >/dev/tty | cat > " + Quote(dir_.file("err.txt"));
    tmux_ = std::make_unique<Tmux>("sh -c " + Quote(program), dir_.path());
  }
  // What the program wrote to standard error and its exit status, once it has ended.
  std::string Ended() {
    for (int i = 0; i < 400 && dir_.read("err.txt").find("exit ") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return dir_.read("err.txt");
  }
  // The data files left in the folder: none may be empty.
  void ExpectNoEmptyDataFile() {
    for (const char* name : {"qorvid.def", "qorvid.dir", "qorvid.key"}) {
      const auto path = dir_.path() / name;
      if (std::filesystem::exists(path)) {
        EXPECT_GT(std::filesystem::file_size(path), 0u) << name;
      }
    }
  }

  TempFolder dir_;
  std::unique_ptr<Tmux> tmux_;
};

// Each file that cannot be written is named with the host's reason; a key goes on, and the
// terminal runs with the built-in settings in memory.
TEST_F(FullDiskE2ETest, CarriesOnWithTheSettingsInMemory) {
  Start();
  ASSERT_TRUE(tmux_->waitFor("qorvid.def: File too large  (Alt-X leaves)")) << tmux_->screenText();
  EXPECT_TRUE(tmux_->shows("*** Can't read/write file in the default drive.")) << tmux_->screenText();
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("qorvid.key: File too large  (Alt-X leaves)")) << tmux_->screenText();
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
  tmux_->type("round trip");
  EXPECT_TRUE(tmux_->waitFor("round trip")) << tmux_->screenText();  // the loopback line answers
  EXPECT_FALSE(tmux_->shows("NON-RECOVERABLE")) << tmux_->screenText();
  tmux_->keys("M-x");
  ASSERT_TRUE(tmux_->waitFor("Do you want to do this (y/n)?")) << tmux_->screenText();
  tmux_->type("y");
  EXPECT_EQ(Ended(), "exit 0\n");
  ExpectNoEmptyDataFile();
}

// Alt-X at the message ends the program, with the true reason on standard error.
TEST_F(FullDiskE2ETest, AltXAtTheMessageLeavesWithTheReason) {
  Start();
  ASSERT_TRUE(tmux_->waitFor("Correct and hit any key to resume..")) << tmux_->screenText();
  tmux_->keys("M-x");
  EXPECT_EQ(Ended(), "zarnok: qorvid.def: File too large\nexit 1\n");
  ExpectNoEmptyDataFile();
}

}  // namespace
}  // namespace zarnok::e2e
