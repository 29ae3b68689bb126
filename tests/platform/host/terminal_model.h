// A small model of an ANSI terminal for checking what the frame renderer sends: it applies the
// bytes to a grid of cells the way xterm and tmux do (UTF-8 glyphs, cursor addressing, SGR
// colours and attributes, clearing, auto margins with or without the delayed wrap, the cursor's
// visibility, the bell) and records anything it does not understand.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok::test {

class TerminalModel {
 public:
  struct Cell {
    char32_t ch = U' ';
    int fg = -1;  // -1: the terminal's default
    int bg = -1;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };

  // newline_glitch: writing the last column wraps only when the next glyph comes (xterm);
  // without it the cursor wraps at once and, on the last row, the screen scrolls.
  TerminalModel(int rows, int cols, bool newline_glitch) : rows_(rows), cols_(cols), xenl_(newline_glitch) {
    grid_.assign(static_cast<std::size_t>(rows * cols), Cell{});
  }

  void feed(std::string_view bytes) {
    for (const char byte : bytes) step(static_cast<unsigned char>(byte));
  }

  const Cell& at(int row, int col) const { return grid_[static_cast<std::size_t>((row - 1) * cols_ + col - 1)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorShown() const { return cursor_shown_; }
  bool altScreen() const { return alt_screen_; }
  int bells() const { return bells_; }
  int scrolls() const { return scrolls_; }
  // What it could not make sense of (empty when all was understood).
  const std::string& unknown() const { return unknown_; }

 private:
  enum class State { Ground, Esc, Csi, Charset };

  void step(unsigned char b) {
    switch (state_) {
      case State::Ground: ground(b); break;
      case State::Esc:
        if (b == '[') {
          state_ = State::Csi;
          params_.clear();
        } else if (b == '(') {
          state_ = State::Charset;
        } else {
          unknown_ += "ESC " + std::string(1, static_cast<char>(b)) + "; ";
          state_ = State::Ground;
        }
        break;
      case State::Charset: state_ = State::Ground; break;  // ESC ( B: the usual character set
      case State::Csi:
        if ((b >= '0' && b <= '9') || b == ';' || b == '?') {
          params_.push_back(static_cast<char>(b));
        } else {
          csi(static_cast<char>(b));
          state_ = State::Ground;
        }
        break;
    }
  }

  void ground(unsigned char b) {
    if (utf8_left_ > 0) {
      if ((b & 0xC0) != 0x80) unknown_ += "broken UTF-8; ";
      utf8_ = (utf8_ << 6) | (b & 0x3F);
      if (--utf8_left_ == 0) glyph(utf8_);
      return;
    }
    if (b == 0x1B) {
      state_ = State::Esc;
    } else if (b == 0x07) {
      ++bells_;
    } else if (b == 0x0F) {
      // SI: back to the usual character set
    } else if (b == '\r') {
      col_ = 1;
      pending_wrap_ = false;
    } else if (b == '\n') {
      lineFeed();
    } else if (b < 0x20 || b == 0x7F) {
      unknown_ += "control " + std::to_string(b) + "; ";
    } else if (b < 0x80) {
      glyph(b);
    } else if ((b & 0xE0) == 0xC0) {
      utf8_ = b & 0x1F;
      utf8_left_ = 1;
    } else if ((b & 0xF0) == 0xE0) {
      utf8_ = b & 0x0F;
      utf8_left_ = 2;
    } else if ((b & 0xF8) == 0xF0) {
      utf8_ = b & 0x07;
      utf8_left_ = 3;
    } else {
      unknown_ += "broken UTF-8; ";
    }
  }

  void lineFeed() {
    if (row_ == rows_) {
      grid_.erase(grid_.begin(), grid_.begin() + cols_);
      grid_.resize(static_cast<std::size_t>(rows_ * cols_), Cell{});
      ++scrolls_;
    } else {
      ++row_;
    }
  }

  void glyph(char32_t ch) {
    if (pending_wrap_) {
      pending_wrap_ = false;
      col_ = 1;
      lineFeed();
    }
    Cell& cell = grid_[static_cast<std::size_t>((row_ - 1) * cols_ + col_ - 1)];
    cell = pen_;
    cell.ch = ch;
    if (col_ < cols_) {
      ++col_;
    } else if (!auto_margins_) {
      // stays in the last column
    } else if (xenl_) {
      pending_wrap_ = true;
    } else {
      col_ = 1;
      lineFeed();
    }
  }

  std::vector<int> numbers() const {
    std::vector<int> out;
    std::string p = params_;
    if (!p.empty() && p[0] == '?') p.erase(0, 1);
    int value = -1;
    for (const char c : p) {
      if (c == ';') {
        out.push_back(value);
        value = -1;
      } else {
        value = (value < 0 ? 0 : value * 10) + (c - '0');
      }
    }
    out.push_back(value);
    return out;
  }

  void csi(char final) {
    const bool priv = !params_.empty() && params_[0] == '?';
    const std::vector<int> n = numbers();
    pending_wrap_ = pending_wrap_ && (final == 'm' || priv);
    if (final == 'H' && !priv) {
      row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
      col_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
      if (row_ > rows_ || col_ > cols_) unknown_ += "cursor off the screen; ";
    } else if (final == 'J' && !priv) {
      const int mode = n[0] < 0 ? 0 : n[0];
      const std::size_t from = mode == 2 ? 0 : static_cast<std::size_t>((row_ - 1) * cols_ + col_ - 1);
      for (std::size_t i = from; i < grid_.size(); ++i) grid_[i] = Cell{};
    } else if (final == 'm' && !priv) {
      sgr(n);
    } else if ((final == 'h' || final == 'l') && priv) {
      const bool on = final == 'h';
      for (const int mode : n) {
        if (mode == 25) cursor_shown_ = on;
        if (mode == 1049) alt_screen_ = on;
        if (mode == 7) auto_margins_ = on;
      }
    } else if ((final == 'h' || final == 'l') || final == 't') {
      // cursor style, window title stack: nothing to model
    } else {
      unknown_ += "CSI " + params_ + final + "; ";
    }
  }

  void sgr(const std::vector<int>& n) {
    for (const int p : n) {
      if (p <= 0) {
        pen_ = Cell{};
      } else if (p == 1) {
        pen_.bold = true;
      } else if (p == 5) {
        pen_.blink = true;
      } else if (p == 7) {
        pen_.reverse = true;
      } else if (p == 10) {
        // the primary font
      } else if (p >= 30 && p <= 37) {
        pen_.fg = p - 30;
      } else if (p >= 40 && p <= 47) {
        pen_.bg = p - 40;
      } else if (p >= 90 && p <= 97) {
        pen_.fg = p - 90 + 8;
      } else if (p >= 100 && p <= 107) {
        pen_.bg = p - 100 + 8;
      } else {
        unknown_ += "SGR " + std::to_string(p) + "; ";
      }
    }
  }

  int rows_, cols_;
  bool xenl_;
  std::vector<Cell> grid_;
  Cell pen_{};
  int row_ = 1, col_ = 1;
  bool pending_wrap_ = false;
  bool auto_margins_ = true;
  bool cursor_shown_ = true;
  bool alt_screen_ = false;
  int bells_ = 0;
  int scrolls_ = 0;
  State state_ = State::Ground;
  std::string params_;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
  std::string unknown_;
};

}  // namespace zarnok::test
