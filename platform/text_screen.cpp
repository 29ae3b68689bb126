#include "platform/text_screen.h"

#include <cstring>

#include "platform/error.h"

namespace zarnok {

namespace {

constexpr std::uint32_t kScrollRowsMask = (1u << TextScreen::kScrollRows) - 1;
constexpr std::uint32_t kAllRowsMask = (1u << TextScreen::kRows) - 1;

// The codes the console acts on; every other code is drawn as its glyph.
constexpr bool IsConsoleControl(std::uint8_t c) {
  return c == 7 || c == 9 || c == 10 || c == 12 || c == 13 || c == 28 || c == 29;
}

void CheckPosition(int row, int col) {
  if (row < 1 || row > TextScreen::kRows || col < 1 || col > TextScreen::kCols)
    RaiseError(err::kIllegalFunctionCall);
}

}  // namespace

TextScreen::TextScreen(BeepSink* beep) : beep_(beep) {}

std::uint8_t TextScreen::currentAttr() const {
  const int blink = fg_ >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | (bg_ << 4) | (fg_ & 0x0F));
}

void TextScreen::touch(int row) {
  if (active_page_ != visible_page_) return;
  dirty_rows_ |= 1u << (row - 1);
  ++version_;
}

void TextScreen::clear() {
  const Cell blank{' ', currentAttr()};
  for (auto& line : pages_[active_page_]) line.fill(blank);
  row_ = col_ = 1;
  if (active_page_ == visible_page_) dirty_rows_ |= kAllRowsMask;
  ++version_;
}

void TextScreen::locate(int row, int col) {
  CheckPosition(row, col);
  if (row == row_ && col == col_) return;
  row_ = row;
  col_ = col;
  ++version_;
}

void TextScreen::setCursorVisible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  ++version_;
}

void TextScreen::setColors(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 7)
    RaiseError(err::kIllegalFunctionCall);
  fg_ = foreground;
  bg_ = background;
}

void TextScreen::scrollUp() {
  auto& page = pages_[active_page_];
  std::memmove(&page[0], &page[1], sizeof(page[0]) * (kScrollRows - 1));
  page[kScrollRows - 1].fill(Cell{' ', currentAttr()});
  if (active_page_ == visible_page_) {
    dirty_rows_ |= kScrollRowsMask;
    ++version_;
  }
}

void TextScreen::newLine() {
  if (row_ >= kScrollRows) {
    scrollUp();
    row_ = kScrollRows;
  } else {
    ++row_;
  }
  col_ = 1;
}

void TextScreen::put(std::uint8_t c) {
  pages_[active_page_][row_ - 1][col_ - 1] = Cell{c, currentAttr()};
  touch(row_);
  if (col_ == kCols) {
    newLine();
  } else {
    ++col_;
  }
}

void TextScreen::write(std::string_view text) {
  const int old_row = row_, old_col = col_;
  const std::uint8_t attr = currentAttr();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (!IsConsoleControl(c)) {
      // A run of glyphs: fill the row up to its end in one go.
      auto& line = pages_[active_page_][row_ - 1];
      int col = col_;
      while (i < n && col <= kCols) {
        const auto g = static_cast<std::uint8_t>(text[i]);
        if (IsConsoleControl(g)) break;
        line[col - 1] = Cell{g, attr};
        ++col;
        ++i;
      }
      touch(row_);
      if (col > kCols) {
        newLine();
      } else {
        col_ = col;
      }
      continue;
    }
    ++i;
    switch (c) {
      case 7:
        if (beep_ != nullptr) beep_->beep();
        break;
      case 10:
      case 13:
        newLine();
        break;
      case 12:
        clear();
        break;
      case 9:
        do {
          put(' ');
        } while ((col_ - 1) % 8 != 0);
        break;
      case 28:
        if (col_ < kCols) {
          ++col_;
        } else if (row_ < kScrollRows) {
          ++row_;
          col_ = 1;
        }
        break;
      case 29:
        if (col_ > 1) {
          --col_;
        } else if (row_ > 1) {
          --row_;
          col_ = kCols;
        }
        break;
      default:
        break;
    }
  }
  if (row_ != old_row || col_ != old_col) ++version_;
}

std::uint8_t TextScreen::charAt(int row, int col) const {
  CheckPosition(row, col);
  return pages_[active_page_][row - 1][col - 1].ch;
}

std::uint8_t TextScreen::attrAt(int row, int col) const {
  CheckPosition(row, col);
  return pages_[active_page_][row - 1][col - 1].attr;
}

void TextScreen::setMode(int mode, int /*color_switch*/, int active_page, int visible_page) {
  if (mode != 0 || active_page < 0 || active_page >= kPages || visible_page < 0 ||
      visible_page >= kPages)
    RaiseError(err::kIllegalFunctionCall);
  mode_ = mode;
  active_page_ = active_page;
  if (visible_page != visible_page_) {
    visible_page_ = visible_page;
    dirty_rows_ |= kAllRowsMask;
    ++version_;
  }
}

const TextScreen::Cell& TextScreen::cell(int page, int row, int col) const {
  if (page < 0 || page >= kPages) RaiseError(err::kIllegalFunctionCall);
  CheckPosition(row, col);
  return pages_[page][row - 1][col - 1];
}

std::string TextScreen::rowText(int row) const {
  CheckPosition(row, 1);
  std::string text(kCols, ' ');
  const auto& line = pages_[visible_page_][row - 1];
  for (int c = 0; c < kCols; ++c) text[c] = static_cast<char>(line[c].ch);
  return text;
}

std::string TextScreen::rowTrimmed(int row) const {
  std::string text = rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace zarnok
