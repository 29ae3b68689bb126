// The PC's 80x25 colour text screen: four pages of cells, a cursor and the console's control codes.
//
// Shared by the host (which draws the visible page with ncurses) and the simulation (which tests
// read back). Rows and columns are 1-based. Rows 1-24 scroll; row 25 never does.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnok {

// Receives the beep of control code 7.
class BeepSink {
 public:
  virtual ~BeepSink() = default;
  virtual void beep() = 0;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kPages = 4;
  static constexpr int kScrollRows = 24;  // rows 1-24 scroll; row 25 is the status line

  // A cell: a code-page-437 code and a PC attribute byte:
  // bit 7 blink, bits 4-6 background 0-7, bits 0-3 foreground 0-15.
  struct Cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const Cell&) const = default;
  };

  explicit TextScreen(BeepSink* beep = nullptr);
  void setBeepSink(BeepSink* beep) { beep_ = beep; }

  // --- console operations -------------------------------------------------------------------
  // Blanks all 25 rows of the active page in the current colours; cursor to row 1, column 1.
  void clear();
  // Moves the cursor; raises 5 outside rows 1-25, columns 1-80.
  void locate(int row, int col);
  void setCursorVisible(bool visible);
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursorVisible() const { return cursor_visible_; }
  // Foreground 0-31 (16 and above blink), background 0-7; raises 5 outside those ranges.
  void setColors(int foreground, int background);
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  // Writes text at the cursor with the console's control codes: 7 beep; 13 and 10 new line;
  // 28 right; 29 left (column 1 goes to column 80 of the row above); 12 clear; 9 tab to the
  // next column 8n+1; other codes below 32 are drawn as glyphs. Past column 80 the text wraps;
  // a new line taken on row 24 or 25 scrolls rows 1-24 up and leaves the cursor on row 24.
  void write(std::string_view text);
  void write(char c) { write(std::string_view(&c, 1)); }
  // The code shown at a position of the active page.
  std::uint8_t charAt(int row, int col) const;
  std::uint8_t attrAt(int row, int col) const;
  // Screen mode, colour switch, active (written) page, visible page (0-3); raises 5 when invalid.
  void setMode(int mode, int color_switch, int active_page, int visible_page);
  int activePage() const { return active_page_; }
  int visiblePage() const { return visible_page_; }

  // --- inspection and drawing ---------------------------------------------------------------
  const Cell& cell(int page, int row, int col) const;
  // The 80 codes of a row of the visible page.
  std::string rowText(int row) const;
  // The same with trailing spaces removed (handy in tests).
  std::string rowTrimmed(int row) const;
  // Bumped by every change to what the visible page shows (cells, cursor, page switch).
  std::uint64_t version() const { return version_; }
  // Which rows of the visible page changed since the last clearDirty() (bit r-1 for row r).
  std::uint32_t dirtyRows() const { return dirty_rows_; }
  void clearDirty() { dirty_rows_ = 0; }

 private:
  using Page = std::array<std::array<Cell, kCols>, kRows>;

  std::uint8_t currentAttr() const;
  void put(std::uint8_t c);
  void newLine();
  void scrollUp();
  void touch(int row);

  BeepSink* beep_;
  std::array<Page, kPages> pages_{};
  int row_ = 1;
  int col_ = 1;
  bool cursor_visible_ = true;
  int fg_ = 7;
  int bg_ = 0;
  int mode_ = 0;
  int active_page_ = 0;
  int visible_page_ = 0;
  std::uint64_t version_ = 0;
  std::uint32_t dirty_rows_ = 0;
};

// The Unicode character that shows a code-page-437 code (box drawing, blocks, symbols; the
// codes below 32 as the PC's glyphs; 0 and 255 as a space).
char32_t Cp437ToUnicode(std::uint8_t code);
// UTF-8 of a whole CP437 text (for messages and tests).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace zarnok
