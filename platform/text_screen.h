// The PC's 80x25 colour text screen: four pages of cells, each with its cursor, and the console's
// control codes.
//
// Shared by the host (which draws the visible page on the terminal) and the simulation (which tests
// read back). Rows and columns are 1-based. Rows 1-24 scroll; row 25 never does.
//
// Text that scrolls in at the bottom of rows 1-24 is held as lines of its own and put into the
// page's cells only when something looks at them (a frame, a read of the screen) or changes them
// otherwise: in a flood, the lines that scroll off again before anyone looks are never drawn,
// and their rows are never blanked and moved. Every colour, cursor move, mode and bell is kept
// as it comes; what anyone reads is exactly what writing every line would have left.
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
  // Every page has a cursor of its own, as on the PC: the operations below work on the active
  // (written) page and its cursor; the cursor shown is the visible page's. What is written to a
  // hidden page changes nothing that can be seen until that page is made visible.
  //
  // These are the program's own calls: out-of-range arguments raise 5. Values that come from
  // outside (received text) must go through the checks and forms further down instead.
  //
  // Blanks all 25 rows of the active page in the current colours; cursor to row 1, column 1.
  void clear();
  // Moves the cursor; raises 5 outside rows 1-25, columns 1-80.
  void locate(int row, int col);
  void setCursorVisible(bool visible);
  int row() const { return cursor().row; }
  int col() const { return cursor().col; }
  bool cursorVisible() const { return cursor_visible_; }
  // Foreground 0-31 (16 and above blink), background 0-7; raises 5 outside those ranges.
  void setColors(int foreground, int background);
  int foreground() const { return fg_; }
  int background() const { return bg_; }
  // Writes text at the cursor with the console's control codes: 7 beep; 13 and 10 new line;
  // 28 right; 29 left (column 1 goes to column 80 of the row above); 12 clear; 9 tab to the
  // next column 8n+1; other codes below 32 are drawn as glyphs (8, backspace, among them).
  // Past column 80 the text wraps; a new line taken on row 24 or 25 scrolls rows 1-24 up and
  // leaves the cursor on row 24.
  void write(std::string_view text);
  void write(char c) { write(std::string_view(&c, 1)); }
  // The code shown at a position of the active page.
  std::uint8_t charAt(int row, int col) const;
  std::uint8_t attrAt(int row, int col) const;
  // Screen mode, colour switch, active (written) page, visible page (0-3); raises 5 when invalid
  // (only the text mode 0 exists).
  void setMode(int mode, int color_switch, int active_page, int visible_page);
  int activePage() const { return active_page_; }
  int visiblePage() const { return visible_page_; }

  // --- values from outside ------------------------------------------------------------------
  // Whatever a remote sends must never reach the raising calls above with a bad value: check
  // it first with these (and ignore it), or use the forms that clamp or refuse. None of these
  // raise.
  static bool ValidPosition(int row, int col);
  static bool ValidColors(int foreground, int background);
  static bool ValidMode(int mode, int color_switch, int active_page, int visible_page);
  // Moves the cursor to the nearest position in rows 1 to `last_row` (itself taken into 1-25),
  // columns 1-80.
  void locateClamped(int row, int col, int last_row = kRows);
  // Set colours or mode and return true, or return false and change nothing when invalid.
  bool trySetColors(int foreground, int background);
  bool trySetMode(int mode, int color_switch, int active_page, int visible_page);

  // --- drawing primitives -------------------------------------------------------------------
  // For the display modes that interpret received text themselves. All work on the active
  // page, never raise, and clip rows and columns to the screen (an empty or inverted range
  // does nothing). None of them moves the cursor, except writeGlyphs.
  //
  // The attribute byte that writes use now (from the current colours).
  std::uint8_t attribute() const;
  // Draws every code as its glyph, control codes included, at the cursor in the current
  // colours; wraps and scrolls as write() does.
  void writeGlyphs(std::string_view codes);
  // Sets every cell of rows top-bottom, columns left-right to `cell`.
  void fillRect(int top, int left, int bottom, int right, Cell cell);
  // Blanks rows first-last, or columns first-last of one row, in the current colours.
  void clearRows(int first, int last);
  void clearColumns(int row, int first, int last);
  // Moves rows top-bottom up (or down) by `count`; the rows that come in are blank in the
  // current colours. A count of the whole range or more blanks it.
  void scrollRowsUp(int top, int bottom, int count = 1);
  void scrollRowsDown(int top, int bottom, int count = 1);
  // Moves the cells of a row from column `col` on right (insert) or left (delete) by `count`;
  // cells pushed past column 80, or deleted, are lost, and the cells that come in are blank in
  // the current colours. A count of the rest of the row or more blanks it from `col` on.
  void insertCells(int row, int col, int count);
  void deleteCells(int row, int col, int count);
  // The PC's blink-enable bit, for the whole screen: while it is off, bit 7 of an attribute
  // shows a bright background (backgrounds 8-15) instead of blinking. Cells keep their bytes;
  // what they mean changes at once, as on the PC.
  void setBrightBackgrounds(bool on);
  bool brightBackgrounds() const { return bright_backgrounds_; }

  // Holding scrolled-in lines (above) is on by default; off, every line is drawn as it comes
  // (for comparing the two).
  void setSkipUnseen(bool on);

  // --- inspection and drawing ---------------------------------------------------------------
  const Cell& cell(int page, int row, int col) const;
  // The 80 cells of a row of a page; raises 5 outside pages 0-3, rows 1-25.
  const Cell* rowCells(int page, int row) const;
  // The cursor shown: the visible page's.
  int visibleRow() const { return cursors_[visible_page_].row; }
  int visibleCol() const { return cursors_[visible_page_].col; }
  // The 80 codes of a row of the visible page.
  std::string rowText(int row) const;
  // The same with trailing spaces removed (handy in tests).
  std::string rowTrimmed(int row) const;
  // Bumped by every change to what the visible page shows (cells, cursor, page switch).
  std::uint64_t version() const { return version_; }
  // Which rows of the visible page changed since the last clearDirty() (bit r-1 for row r).
  std::uint32_t dirtyRows() const {
    settle();
    return dirty_rows_;
  }
  void clearDirty() { dirty_rows_ = 0; }

 private:
  struct Cursor {
    int row = 1;
    int col = 1;
  };
  // The rows of a page are reached through an index, so that scrolling moves row numbers, not
  // cells.
  struct Page {
    std::array<std::array<Cell, kCols>, kRows> cells{};
    std::array<std::uint8_t, kRows> order{};  // row r is cells[order[r - 1]]
    Page();
    Cell* row(int r) { return cells[order[r - 1]].data(); }
    const Cell* row(int r) const { return cells[order[r - 1]].data(); }
  };

  // A line that scrolled in at the bottom of rows 1-24 and is held, not yet in the cells: the
  // attribute its row was blanked with, and its columns 1..length as written.
  struct HeldLine {
    std::uint8_t blank = 0x07;
    std::uint8_t length = 0;
    std::array<Cell, kCols> cells{};
  };
  // The scroll-ups of rows 1-24 of one page not yet made in its cells, and the newest lines
  // they brought in, a ring with the newest at lines[newest]; older ones scrolled off unseen.
  struct Held {
    int page = -1;  // none held
    int scrolls = 0;  // counted up to 24: more change nothing
    int newest = 0;
    std::array<HeldLine, kScrollRows> lines{};
  };

  Cursor& cursor() { return cursors_[active_page_]; }
  const Cursor& cursor() const { return cursors_[active_page_]; }
  Page& page() { return pages_[active_page_]; }
  bool activeIsVisible() const { return active_page_ == visible_page_; }
  // Lines are held for the active page's rows 1-24.
  bool holding() const { return held_.page == active_page_; }
  HeldLine& newestHeld() { return held_.lines[static_cast<std::size_t>(held_.newest)]; }
  // Rows 1-24 of the active page scroll up by `count`, the new rows held.
  void holdScroll(int count);
  // Puts the held lines into the page's cells (const: what is shown does not change).
  void settle() const;
  // Settles first when rows first-last of the active page include held ones.
  void settleRows(int first, int last) {
    if (held_.page == active_page_ && first <= kScrollRows && last >= 1) settle();
  }
  // Codes in one attribute at row, col of the active page (into a held line on row 24).
  void putCodes(int row, int col, const char* codes, std::size_t n, std::uint8_t attr);
  void putRun(std::string_view codes, bool stop_at_controls, std::size_t* i);
  void newLine();
  void touch(int row);
  void touchRows(int first, int last);
  void cursorMoved() {
    if (activeIsVisible()) ++version_;
  }

  BeepSink* beep_;
  // Mutable for settle(): reading a screen puts its held lines into the cells first.
  mutable std::array<Page, kPages> pages_{};
  mutable Held held_;
  bool skip_unseen_ = true;
  std::array<Cursor, kPages> cursors_{};
  bool cursor_visible_ = true;
  bool bright_backgrounds_ = false;
  int fg_ = 7;
  int bg_ = 0;
  int mode_ = 0;
  int active_page_ = 0;
  int visible_page_ = 0;
  std::uint64_t version_ = 0;
  mutable std::uint32_t dirty_rows_ = 0;
};

// The colour map between the PC's colours 0-7 (black, blue, green, cyan, red, magenta, brown,
// light grey) and the order of escape codes and ANSI terminals (black, red, green, yellow, blue,
// magenta, cyan, white): red and blue change places, so the one table maps either way.
inline constexpr std::array<std::uint8_t, 8> kColourOrderSwap = {0, 4, 2, 6, 1, 5, 3, 7};
// The PC colour of escape-code colour 0-7 (the 3 of ESC[33m is brown, PC colour 6).
constexpr int PcColourOfAnsi(int ansi) { return kColourOrderSwap[static_cast<std::size_t>(ansi & 7)]; }
// The ANSI colour of PC colour 0-7, for drawing on a terminal.
constexpr int AnsiColourOfPc(int pc) { return kColourOrderSwap[static_cast<std::size_t>(pc & 7)]; }

// The Unicode character that shows a code-page-437 code (box drawing, blocks, symbols; the
// codes below 32 as the PC's glyphs; 0 and 255 as a space).
char32_t Cp437ToUnicode(std::uint8_t code);
// UTF-8 of a whole CP437 text (for messages and tests).
std::string Cp437ToUtf8(std::string_view text);

}  // namespace zarnok
