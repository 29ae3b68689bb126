// The real program with --ansi in tmux: a board draws a small ANSI screen over a pseudo-terminal,
// and tmux shows it cell by cell, in its colours.
#include <gtest/gtest.h>

#include <array>

#include "e2e_support.h"
#include "platform/text_screen.h"

namespace zarnok::e2e {
namespace {

// A cell as tmux reports it: the character (UTF-8) and its colours as ANSI numbers 0-15
// (-1: the terminal's own).
struct ShownCell {
  std::string ch = " ";
  int fg = -1;
  int bg = -1;
  bool blink = false;
  bool operator==(const ShownCell&) const = default;
};

std::ostream& operator<<(std::ostream& o, const ShownCell& c) {
  return o << "'" << c.ch << "' fg " << c.fg << " bg " << c.bg << (c.blink ? " blink" : "");
}

// One row of `tmux capture-pane -p -e -N`: its characters with the colours in force. The
// colours go on from one row to the next (`pen`).
std::vector<ShownCell> ParseRow(const std::string& row, ShownCell& pen) {
  std::vector<ShownCell> cells;
  for (size_t i = 0; i < row.size();) {
    if (row[i] == '\x1b' && i + 1 < row.size() && row[i + 1] == '[') {
      const size_t end = row.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> params;
      std::stringstream ss(row.substr(i + 2, end - i - 2));
      for (std::string p; std::getline(ss, p, ';');) params.push_back(p.empty() ? 0 : std::stoi(p));
      if (params.empty()) params.push_back(0);
      for (size_t k = 0; k < params.size(); ++k) {
        const int v = params[k];
        if (v == 0) pen = ShownCell{};
        else if (v == 5) pen.blink = true;
        else if (v == 25) pen.blink = false;
        else if (v >= 30 && v <= 37) pen.fg = v - 30;
        else if (v >= 90 && v <= 97) pen.fg = v - 90 + 8;
        else if (v == 39) pen.fg = -1;
        else if (v >= 40 && v <= 47) pen.bg = v - 40;
        else if (v >= 100 && v <= 107) pen.bg = v - 100 + 8;
        else if (v == 49) pen.bg = -1;
        else if ((v == 38 || v == 48) && k + 2 < params.size() && params[k + 1] == 5) {
          (v == 38 ? pen.fg : pen.bg) = params[k + 2];
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    // One UTF-8 character.
    const auto lead = static_cast<unsigned char>(row[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    ShownCell cell = pen;
    cell.ch = row.substr(i, len);
    cells.push_back(cell);
    i += len;
  }
  return cells;
}

// What the board's screen should look like: cells in the PC's colours.
class ExpectedScreen {
 public:
  ExpectedScreen() {
    for (auto& row : cells_) row.fill(Blank());
  }
  static ShownCell Blank() { return ShownCell{" ", Fg(7), Bg(0), false}; }
  // Text (code page 437) from row, col in PC colours.
  void put(int row, int col, std::string_view text, int fg, int bg, bool blink = false) {
    for (const char c : text) {
      cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)] =
          ShownCell{Cp437ToUtf8(std::string_view(&c, 1)), Fg(fg), Bg(bg), blink};
      ++col;
    }
  }
  void fill(int row, int from, int to, int fg, int bg) {
    for (int c = from; c <= to; ++c) put(row, c, " ", fg, bg);
  }
  const ShownCell& at(int row, int col) const { return cells_[static_cast<size_t>(row - 1)][static_cast<size_t>(col - 1)]; }

 private:
  // The PC's colour order (black, blue, green, cyan, red, magenta, brown, grey) in ANSI's.
  static int Ansi(int pc) { return std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}[static_cast<size_t>(pc & 7)]; }
  static int Fg(int pc) { return Ansi(pc) + (pc & 8); }
  static int Bg(int pc) { return Ansi(pc); }
  std::array<std::array<ShownCell, TextScreen::kCols>, TextScreen::kScrollRows> cells_;
};

class AnsiE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    link_ = dir_.file("line");
    tmux_ = std::make_unique<Tmux>(ZarnokCommand("--ansi --com1 pty:" + link_), dir_.path());
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    EXPECT_TRUE(tmux_->shows("Display mode: ANSI")) << tmux_->screenText();
    ASSERT_TRUE(peer_.open(link_));
    tmux_->keys("Enter");
    ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
  }

  TempFolder dir_;
  std::string link_;
  std::unique_ptr<Tmux> tmux_;
  PtyPeer peer_;
};

TEST_F(AnsiE2ETest, ABoardsScreenShowsCellByCellInItsColours) {
  const std::string box_top = "\xC9" + std::string(20, '\xCD') + "\xBB";
  const std::string box_bottom = "\xC8" + std::string(20, '\xCD') + "\xBC";
  std::string board = "\x1b[2J";
  board += "\x1b[1;37;44m\x1b[2;3H" + box_top;
  board += "\x1b[3;3H\xBA\x1b[0;33m  ZARNOK ANSI TEST  \x1b[1;37;44m\xBA";
  board += "\x1b[4;3H" + box_bottom;
  board += "\x1b[0m\x1b[6;1H\x1b[32mgreen\x1b[41m\x1b[K";       // the rest of the row in red
  board += "\x1b[0m\x1b[8;10H\x1b[1;35mX\x1b[3CY\x1b[2DZ\x1b[AW";  // moves right, left and up
  board += "\x1b[0m\x1b[12;1H\x1b[5;36mblink\x1b[0m\x1b[s\x1b[20;70Hfar\x1b[u back";
  board += "\x1b[14;1H\x1b[7mrev\x1b[0m\x1b[16;1H\xB0\xB1\xB2\xDB end";
  peer_.send(board + "\x1b[6n");
  EXPECT_NE(peer_.readUntil("R").find("\x1b[16;9R"), std::string::npos);
  ASSERT_TRUE(tmux_->waitFor("\xE2\x96\x88 end")) << tmux_->screenText();

  ExpectedScreen want;
  want.put(2, 3, box_top, 15, 1);
  want.put(3, 3, "\xBA", 15, 1);
  want.put(3, 4, "  ZARNOK ANSI TEST  ", 6, 0);
  want.put(3, 24, "\xBA", 15, 1);
  want.put(4, 3, box_bottom, 15, 1);
  want.put(6, 1, "green", 2, 0);
  want.fill(6, 6, 80, 2, 4);  // erased in the colours in force
  want.put(8, 10, "X", 13, 0);
  want.put(8, 14, "Y", 13, 0);
  want.put(8, 13, "Z", 13, 0);
  want.put(7, 14, "W", 13, 0);
  want.put(12, 1, "blink", 3, 0, true);
  want.put(12, 6, " back", 7, 0);
  want.put(20, 70, "far", 7, 0);
  want.put(14, 1, "rev", 0, 7);
  want.put(16, 1, "\xB0\xB1\xB2\xDB end", 7, 0);

  const auto rows = tmux_->cellsWithColours();
  ShownCell pen;
  for (int r = 1; r <= TextScreen::kScrollRows; ++r) {
    const auto cells = ParseRow(rows[static_cast<size_t>(r - 1)], pen);
    ASSERT_EQ(cells.size(), 80u) << "row " << r << ": " << rows[static_cast<size_t>(r - 1)];
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      const ShownCell& got = cells[static_cast<size_t>(c - 1)];
      // A blank that tmux erased itself (the screen cleared in grey on black) has no colours
      // of its own in the capture.
      if (got == ShownCell{} && want.at(r, c) == ExpectedScreen::Blank()) continue;
      EXPECT_EQ(got, want.at(r, c)) << "row " << r << ", column " << c;
    }
  }
  EXPECT_NE(rows[24].find("Fn-E=Cont. Print"), std::string::npos) << rows[24];  // the status line stays
}

}  // namespace
}  // namespace zarnok::e2e
