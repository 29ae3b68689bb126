// The real program in tmux: the defaults editor and the function-key directory keep what the
// user changes.
#include <gtest/gtest.h>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

class EditorsE2ETest : public ::testing::Test {
 protected:
  void StartZarnok() {
    link_ = dir_.file("line");
    tmux_ = std::make_unique<Tmux>(ZarnokCommand("--com1 pty:" + link_), dir_.path());
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    peer_ = std::make_unique<PtyPeer>();
    ASSERT_TRUE(peer_->open(link_));
    tmux_->keys("Enter");
    ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
    // The start-up's format command for 8 data bits.
    ASSERT_NE(peer_->readUntil("\x0E" "F 4\r").find("\x0E" "F 4\r"), std::string::npos);
    peer_->clear();
  }
  void StopZarnok() {
    tmux_->keys("M-x");
    ASSERT_TRUE(tmux_->waitFor("Do you want to do this (y/n)?")) << tmux_->screenText();
    tmux_->type("y");
    for (int i = 0; i < 200 && !tmux_->paneDead(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(tmux_->paneDead());
    peer_.reset();
    tmux_.reset();
  }
  // The screen row (1-25) as tmux shows it.
  std::string Row(int row) { return tmux_->screen()[static_cast<size_t>(row - 1)]; }
  bool WaitForRow(int row, const std::string& text, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (Row(row).find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }

  TempFolder dir_;
  std::string link_;
  std::unique_ptr<Tmux> tmux_;
  std::unique_ptr<PtyPeer> peer_;
};

TEST_F(EditorsE2ETest, ADefaultChangedInTheEditorIsInForceAfterARestart) {
  StartZarnok();
  tmux_->keys("M-f");
  ASSERT_TRUE(tmux_->waitFor("*** Enter new values")) << tmux_->screenText();
  // Items 1-4 unchanged, echo on, the rest unchanged.
  for (int item = 1; item <= 4; ++item) tmux_->keys("Enter");
  tmux_->type("y");
  for (int item = 5; item <= 29; ++item) tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("*** New values ok (y/n)?")) << tmux_->screenText();
  tmux_->type("y");
  ASSERT_TRUE(tmux_->waitFor("*** Make these changes permanent (y/n)?")) << tmux_->screenText();
  tmux_->type("y");
  ASSERT_TRUE(WaitForRow(21, "===Proceed ...")) << tmux_->screenText();
  EXPECT_NE(dir_.read("qorvid.def").find("\"Echo\",\"y\"\r\n"), std::string::npos) << dir_.read("qorvid.def");
  // The port was reopened, not lost: typed text still goes down the line, and now shows.
  peer_->clear();
  tmux_->type("one");
  EXPECT_NE(peer_->readUntil("one").find("one"), std::string::npos);
  EXPECT_TRUE(WaitForRow(22, "one")) << tmux_->screenText();
  StopZarnok();

  StartZarnok();
  tmux_->type("again");
  EXPECT_NE(peer_->readUntil("again").find("again"), std::string::npos);
  EXPECT_TRUE(WaitForRow(2, "again")) << tmux_->screenText();  // echoed: the saved default is in force
}

TEST_F(EditorsE2ETest, ARevisedF1SendsItsNewText) {
  StartZarnok();
  tmux_->keys("M-k");
  ASSERT_TRUE(tmux_->waitFor("===FUNCTION KEY DIRECTORY===")) << tmux_->screenText();
  tmux_->type("r");
  ASSERT_TRUE(tmux_->waitFor("Press Func. key to revise:")) << tmux_->screenText();
  tmux_->keys("F1");
  ASSERT_TRUE(tmux_->waitFor("New input string for Func-F 1:")) << tmux_->screenText();
  tmux_->type("ATDT 555]");
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("1 = ATDT 555]")) << tmux_->screenText();
  tmux_->type("x");
  ASSERT_TRUE(WaitForRow(16, "===Proceed ...")) << tmux_->screenText();
  std::string record = "ATDT 555\r";
  record.resize(126, ' ');
  record += std::string("\x09\x00", 2);
  EXPECT_EQ(dir_.read("qorvid.key").substr(128, 128), record);
  peer_->clear();
  tmux_->keys("F1");
  EXPECT_NE(peer_->readUntil("ATDT 555\r").find("ATDT 555\r"), std::string::npos);
}

}  // namespace
}  // namespace zarnok::e2e
