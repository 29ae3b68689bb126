// A fixture: the real program in tmux with COM1 on a pseudo-terminal whose other side the test
// holds, in a folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "e2e_support.h"

namespace zarnok::e2e {

class PtySessionTest : public ::testing::Test {
 protected:
  // Starts zarnok; it waits at its first screen. With `file_blocks` it may make no file longer
  // than that many 512-byte blocks (a disk that fills up; the write fails as on a full disk).
  void StartZarnok(const std::string& extra_args = {}, int file_blocks = 0) {
    link_ = dir_.file("line");
    std::string command = ZarnokCommand("--com1 pty:" + link_ + " " + extra_args);
    if (file_blocks > 0) {
      command = "sh -c " + Quote("trap '' XFSZ; ulimit -f " + std::to_string(file_blocks) + "; " + command);
    }
    tmux_ = std::make_unique<Tmux>(command, dir_.path());
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    ASSERT_TRUE(peer_.open(link_));
  }
  // Past the first screen into the terminal.
  void ToTerminal() {
    tmux_->keys("Enter");
    ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
    // At start-up the modem got its data-format command (300,N,8,1: 8 data bits).
    ASSERT_NE(peer_.readUntil("\x0E" "F 4\r").find("\x0E" "F 4\r"), std::string::npos);
    peer_.clear();
  }

  TempFolder dir_;
  std::string link_;
  std::unique_ptr<Tmux> tmux_;
  PtyPeer peer_;
};

}  // namespace zarnok::e2e
