// The real program in tmux: what it draws, in its colours, through the terminal's own
// capabilities, and drawn again whole after the window changes size.
#include <gtest/gtest.h>

#include "e2e_support.h"
#include "platform/text_screen.h"

namespace zarnok::e2e {
namespace {

class ScreenE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = dir_.file("line");
    tmux_ = std::make_unique<Tmux>(ZarnokCommand("--com1 pty:" + link_), dir_.path());
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    ASSERT_TRUE(peer_.open(link_));
  }
  // Waits until the screen shows the same as `rows` (the rows of another capture).
  bool waitForScreen(const std::vector<std::string>& rows) {
    for (int i = 0; i < 100; ++i) {
      if (tmux_->screen() == rows) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
  }

  TempFolder dir_;
  std::string link_;
  std::unique_ptr<Tmux> tmux_;
  PtyPeer peer_;
};

TEST_F(ScreenE2ETest, TheFirstScreenIsInItsColoursAndComesBackWholeAfterAResize) {
  const auto coloured = tmux_->screenWithColours();
  // Bright yellow on blue, and the two lines on red.
  EXPECT_NE(coloured[0].find("\x1b[93m\x1b[44m"), std::string::npos) << coloured[0];
  EXPECT_NE(coloured[5].find("\x1b[41m   Linux edition of 2026"), std::string::npos) << coloured[5];
  const auto rows = tmux_->screen();

  tmux_->resize(100, 30);
  tmux_->resize(80, 25);
  EXPECT_TRUE(waitForScreen(rows)) << tmux_->screenText();
  EXPECT_EQ(tmux_->screenWithColours(), coloured);
}

// A window made smaller than 80x25 says so instead of cropping the screen; made large enough
// again, it shows the screen whole.
TEST_F(ScreenE2ETest, ATooSmallWindowSaysWhatItNeedsAndTheScreenComesBackWhenItIsLargeEnough) {
  const auto rows = tmux_->screen();
  tmux_->resize(60, 20);
  EXPECT_TRUE(tmux_->waitFor("zarnok needs a terminal of 80x25;")) << tmux_->screenText();
  EXPECT_TRUE(tmux_->waitFor("this one is 60x20.")) << tmux_->screenText();
  EXPECT_FALSE(tmux_->shows("ZARNOK")) << tmux_->screenText();
  tmux_->resize(80, 25);
  EXPECT_TRUE(waitForScreen(rows)) << tmux_->screenText();
}

TEST_F(ScreenE2ETest, ReceivedGlyphsAndScrollingShowCellByCell) {
  tmux_->keys("Enter");
  ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
  // 30 lines of box drawing and text, so the terminal area scrolls; each line fills all 80
  // columns but the last, so none wraps.
  std::string sent;
  std::vector<std::string> want;
  for (int i = 1; i <= 30; ++i) {
    std::string line = "\xC9\xCD\xBB line " + std::to_string(i) + " \xB0\xB1\xB2\xDB ";
    line.resize(79, static_cast<char>(i % 2 ? '\xC4' : '.'));
    sent += line + "\r\n";
    want.push_back(Cp437ToUtf8(line));
  }
  peer_.send(sent + "\a\a\a\a\aend");
  ASSERT_TRUE(tmux_->waitFor("end")) << tmux_->screenText();
  const auto rows = tmux_->screen();
  // Rows 1-23 show lines 8-30, row 24 "end", row 25 the status line.
  for (int r = 0; r < 23; ++r) EXPECT_EQ(rows[static_cast<std::size_t>(r)], want[static_cast<std::size_t>(r + 7)]) << "row " << r + 1;
  EXPECT_EQ(rows[23], "end");
  EXPECT_NE(rows[24].find("Alt-T=Tran"), std::string::npos);
}

}  // namespace
}  // namespace zarnok::e2e
