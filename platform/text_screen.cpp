#include "platform/text_screen.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/error.h"

namespace zarnok {

namespace {

constexpr std::uint32_t kAllRowsMask = (1u << TextScreen::kRows) - 1;

// The codes the console acts on; every other code is drawn as its glyph. A table, so that
// finding the next one in noise costs no guess per byte.
constexpr std::array<bool, 256> kConsoleControls = [] {
  std::array<bool, 256> table{};
  for (const int c : {7, 9, 10, 12, 13, 28, 29}) table[static_cast<std::size_t>(c)] = true;
  return table;
}();

constexpr bool IsConsoleControl(std::uint8_t c) { return kConsoleControls[c]; }

static_assert(sizeof(TextScreen::Cell) == 2 && std::is_trivially_copyable_v<TextScreen::Cell>,
              "cells are stored and copied as code and attribute bytes");

// Sets n cells to `cell`, four at a time.
void FillCells(TextScreen::Cell* dst, std::size_t n, TextScreen::Cell cell) {
  std::uint16_t one;
  std::memcpy(&one, &cell, sizeof one);
  const std::uint64_t four = one * 0x0001000100010001ull;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) std::memcpy(static_cast<void*>(dst + i), &four, sizeof four);
  for (; i < n; ++i) dst[i] = cell;
}

// Stores n codes as cells of one attribute: sixteen at a time where the processor interleaves
// that many bytes at once.
void PutCodes(TextScreen::Cell* dst, const char* codes, std::size_t n, std::uint8_t attr) {
  auto* bytes = reinterpret_cast<unsigned char*>(dst);
  std::size_t j = 0;
#if defined(__SSE2__)
  if (n >= 16) {
    const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
    auto put16 = [&](std::size_t at) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 2 * at), _mm_unpacklo_epi8(c, a));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 2 * at + 16), _mm_unpackhi_epi8(c, a));
    };
    for (; j + 16 <= n; j += 16) put16(j);
    if (j < n) put16(n - 16);  // the last few: the sixteen that end there, some stored twice
    return;
  }
  if (n >= 4) {
    // Four to fifteen: two runs of eight (or four) that meet or overlap, with no loop to guess.
    const __m128i a = _mm_set1_epi8(static_cast<char>(attr));
    const std::size_t step = n >= 8 ? 8 : 4;
    auto put = [&](std::size_t at) {
      std::uint64_t chunk = 0;
      std::memcpy(&chunk, codes + at, step);
      const __m128i cells = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(chunk)), a);
      if (step == 8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + 2 * at), cells);
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + 2 * at), cells);
      }
    };
    put(0);
    put(n - step);
    return;
  }
#endif
  for (; j < n; ++j) {
    bytes[2 * j] = static_cast<unsigned char>(codes[j]);
    bytes[2 * j + 1] = attr;
  }
}

// The first console control code in [p, end), or end: sixteen bytes at a time where the
// processor compares that many at once (one look for any code below 32, the exact set only
// where one is), else eight at a time while none is below 32.
const char* FindConsoleControl(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(31);
  // Bit k set when at[k] is below 32 (then maybe a console control code).
  auto low_bits = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v)));
  };
  // The first console control among the marked bytes of the sixteen at `at`, or null.
  auto first_control = [](const char* at, unsigned bits) -> const char* {
    for (; bits != 0; bits &= bits - 1) {
      const char* q = at + __builtin_ctz(bits);
      if (IsConsoleControl(static_cast<std::uint8_t>(*q))) return q;
    }
    return nullptr;
  };
  const char* const begin = p;
  for (; end - p >= 16; p += 16) {
    if (const unsigned bits = low_bits(p); bits != 0) {
      if (const char* hit = first_control(p, bits)) return hit;
    }
  }
  if (p < end && end - begin >= 16) {
    // The last few bytes: the sixteen that end there, less those already looked at.
    const unsigned bits = low_bits(end - 16) >> (16 - (end - p));
    const char* hit = bits != 0 ? first_control(p, bits) : nullptr;
    return hit != nullptr ? hit : end;
  }
#else
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  for (; end - p >= 8; p += 8) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    if (((x - kOnes * 32) & ~x & (kOnes * 0x80)) != 0) break;  // a byte below 32 among them
  }
#endif
  for (; p < end; ++p) {
    if (IsConsoleControl(static_cast<std::uint8_t>(*p))) return p;
  }
  return end;
}

// Moves the first `count` entries of order[first, last) to its end.
void RotateRows(std::uint8_t* first, std::uint8_t* last, int count) {
  std::uint8_t moved[TextScreen::kRows];
  const auto n = static_cast<std::size_t>(last - first);
  const auto k = static_cast<std::size_t>(count);
  std::memcpy(moved, first, k);
  std::memmove(first, first + k, n - k);
  std::memcpy(first + n - k, moved, k);
}

void CheckPosition(int row, int col) {
  if (!TextScreen::ValidPosition(row, col)) RaiseError(err::kIllegalFunctionCall);
}

// Bits first-last (1-based rows) of a dirty-row mask.
constexpr std::uint32_t RowBits(int first, int last) {
  return ((1u << last) - 1) & ~((1u << (first - 1)) - 1);
}

// Takes a scroll's rows into the screen and its count into 1 to the rows it spans; false when
// there is nothing to move.
bool ClipScroll(int* top, int* bottom, int* count) {
  *top = std::max(*top, 1);
  *bottom = std::min(*bottom, TextScreen::kRows);
  if (*top > *bottom || *count <= 0) return false;
  *count = std::min(*count, *bottom - *top + 1);
  return true;
}

}  // namespace

TextScreen::Page::Page() {
  for (int r = 0; r < kRows; ++r) order[r] = static_cast<std::uint8_t>(r);
}

TextScreen::TextScreen(BeepSink* beep) : beep_(beep) {}

// --- checks and clamping forms ------------------------------------------------------------------

bool TextScreen::ValidPosition(int row, int col) { return row >= 1 && row <= kRows && col >= 1 && col <= kCols; }

bool TextScreen::ValidColors(int foreground, int background) {
  return foreground >= 0 && foreground <= 31 && background >= 0 && background <= 7;
}

bool TextScreen::ValidMode(int mode, int /*color_switch*/, int active_page, int visible_page) {
  return mode == 0 && active_page >= 0 && active_page < kPages && visible_page >= 0 && visible_page < kPages;
}

void TextScreen::locateClamped(int row, int col, int last_row) {
  last_row = std::clamp(last_row, 1, kRows);
  locate(std::clamp(row, 1, last_row), std::clamp(col, 1, kCols));
}

bool TextScreen::trySetColors(int foreground, int background) {
  if (!ValidColors(foreground, background)) return false;
  setColors(foreground, background);
  return true;
}

bool TextScreen::trySetMode(int mode, int color_switch, int active_page, int visible_page) {
  if (!ValidMode(mode, color_switch, active_page, visible_page)) return false;
  setMode(mode, color_switch, active_page, visible_page);
  return true;
}

// --- console operations -------------------------------------------------------------------------

std::uint8_t TextScreen::attribute() const {
  const int blink = fg_ >= 16 ? 0x80 : 0;
  return static_cast<std::uint8_t>(blink | (bg_ << 4) | (fg_ & 0x0F));
}

void TextScreen::touch(int row) {
  if (!activeIsVisible()) return;
  dirty_rows_ |= 1u << (row - 1);
  ++version_;
}

void TextScreen::touchRows(int first, int last) {
  if (!activeIsVisible()) return;
  dirty_rows_ |= RowBits(first, last);
  ++version_;
}

void TextScreen::setSkipUnseen(bool on) {
  if (!on) settle();
  skip_unseen_ = on;
}

// The page's rows 1-24 scroll up by `count`: the rows that come in are held lines, blank in the
// current colours. Nothing moves in the cells until the lines are settled.
void TextScreen::holdScroll(int count) {
  if (count == 1 && holding()) {  // a flood's every line: the next line of the ring
    held_.newest = held_.newest + 1 == kScrollRows ? 0 : held_.newest + 1;
    if (held_.scrolls < kScrollRows) ++held_.scrolls;
    HeldLine& line = newestHeld();
    line.blank = attribute();
    line.length = 0;
    touch(kScrollRows);
    return;
  }
  if (held_.page != active_page_) {
    settle();
    held_.page = active_page_;
    held_.scrolls = 0;
  }
  // More than the 24 rows at once: those before the last 24 are blank and gone.
  const int fresh = std::min(count, kScrollRows);
  held_.scrolls = std::min(held_.scrolls + fresh, kScrollRows);
  const std::uint8_t blank = attribute();
  for (int k = 0; k < fresh; ++k) {
    held_.newest = held_.newest + 1 == kScrollRows ? 0 : held_.newest + 1;
    HeldLine& line = newestHeld();
    line.blank = blank;
    line.length = 0;
  }
  touch(kScrollRows);
}

// The held lines go into the cells: the page's rows 1-24 move up by as many as scrolled (all
// 24 at most), and the newest lines fill the rows at the bottom. Lines that scrolled past the
// top meanwhile are never drawn.
void TextScreen::settle() const {
  if (held_.page < 0) return;
  Page& pg = pages_[static_cast<std::size_t>(held_.page)];
  const int moved = held_.scrolls;
  if (moved < kScrollRows) RotateRows(pg.order.data(), pg.order.data() + kScrollRows, moved);
  for (int k = 0; k < moved; ++k) {
    const int at = (held_.newest - moved + 1 + k + kScrollRows) % kScrollRows;
    const HeldLine& line = held_.lines[static_cast<std::size_t>(at)];
    Cell* cells = pg.row(kScrollRows - moved + 1 + k);
    std::memcpy(static_cast<void*>(cells), line.cells.data(), sizeof(Cell) * line.length);
    FillCells(cells + line.length, static_cast<std::size_t>(kCols - line.length), Cell{' ', line.blank});
  }
  if (held_.page == visible_page_) dirty_rows_ |= RowBits(1, kScrollRows);
  held_.page = -1;
  held_.scrolls = 0;
}

void TextScreen::putCodes(int row, int col, const char* codes, std::size_t n, std::uint8_t attr) {
  if (row == kScrollRows && holding()) {
    HeldLine& line = newestHeld();
    const auto at = static_cast<std::size_t>(col - 1);
    if (at > line.length) {  // the columns skipped over are the row's blanks
      FillCells(line.cells.data() + line.length, at - line.length, Cell{' ', line.blank});
    }
    PutCodes(line.cells.data() + at, codes, n, attr);
    line.length = static_cast<std::uint8_t>(std::max<std::size_t>(line.length, at + n));
  } else {
    settleRows(row, row);
    PutCodes(page().row(row) + col - 1, codes, n, attr);
  }
  touch(row);
}

void TextScreen::clear() {
  clearRows(1, kRows);
  cursor() = Cursor{};
  cursorMoved();
}

void TextScreen::locate(int row, int col) {
  CheckPosition(row, col);
  Cursor& cur = cursor();
  if (row == cur.row && col == cur.col) return;
  cur = Cursor{row, col};
  cursorMoved();
}

void TextScreen::setCursorVisible(bool visible) {
  if (visible == cursor_visible_) return;
  cursor_visible_ = visible;
  ++version_;
}

void TextScreen::setColors(int foreground, int background) {
  if (!ValidColors(foreground, background)) RaiseError(err::kIllegalFunctionCall);
  fg_ = foreground;
  bg_ = background;
}

void TextScreen::newLine() {
  Cursor& cur = cursor();
  if (cur.row >= kScrollRows) {
    if (skip_unseen_) {
      holdScroll(1);
    } else {
      scrollRowsUp(1, kScrollRows);
    }
    cur.row = kScrollRows;
  } else {
    ++cur.row;
  }
  cur.col = 1;
}

// Draws codes from text[*i] on as glyphs up to the end of the cursor's row (or, when asked, up
// to the first console control code), then takes the new line if the row was filled.
void TextScreen::putRun(std::string_view text, bool stop_at_controls, std::size_t* i) {
  Cursor& cur = cursor();
  const std::size_t start = *i;
  const std::size_t room = static_cast<std::size_t>(kCols - cur.col + 1);
  std::size_t end = std::min(text.size(), start + room);
  if (stop_at_controls)
    end = static_cast<std::size_t>(FindConsoleControl(text.data() + start, text.data() + end) - text.data());
  if (end == start) return;
  putCodes(cur.row, cur.col, text.data() + start, end - start, attribute());
  *i = end;
  if (end - start == room) {
    newLine();
  } else {
    cur.col += static_cast<int>(end - start);
  }
}

void TextScreen::write(std::string_view text) {
  const Cursor before = cursor();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<std::uint8_t>(text[i]);
    if (!IsConsoleControl(c)) {
      putRun(text, true, &i);
      continue;
    }
    ++i;
    Cursor& cur = cursor();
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
      case 9: {
        // Spaces up to the next column 8n+1; a tab stop is never past column 80.
        const int n = 8 - (cur.col - 1) % 8;
        putCodes(cur.row, cur.col, "        ", static_cast<std::size_t>(n), attribute());
        if (cur.col + n > kCols) {
          newLine();
        } else {
          cur.col += n;
        }
        break;
      }
      case 28:
        if (cur.col < kCols) {
          ++cur.col;
        } else if (cur.row < kScrollRows) {
          ++cur.row;
          cur.col = 1;
        }
        break;
      case 29:
        if (cur.col > 1) {
          --cur.col;
        } else if (cur.row > 1) {
          --cur.row;
          cur.col = kCols;
        }
        break;
      default:
        break;
    }
  }
  if (cursor().row != before.row || cursor().col != before.col) cursorMoved();
}

std::uint8_t TextScreen::charAt(int row, int col) const { return cell(active_page_, row, col).ch; }

std::uint8_t TextScreen::attrAt(int row, int col) const { return cell(active_page_, row, col).attr; }

void TextScreen::setMode(int mode, int color_switch, int active_page, int visible_page) {
  if (!ValidMode(mode, color_switch, active_page, visible_page)) RaiseError(err::kIllegalFunctionCall);
  if (active_page != active_page_ || visible_page != visible_page_) settle();
  mode_ = mode;
  active_page_ = active_page;
  if (visible_page != visible_page_) {
    visible_page_ = visible_page;
    dirty_rows_ |= kAllRowsMask;
    ++version_;
  }
}

// --- drawing primitives -------------------------------------------------------------------------

void TextScreen::writeGlyphs(std::string_view codes) {
  Cursor& cur = cursor();
  if (!codes.empty() && codes.size() < static_cast<std::size_t>(kCols - cur.col + 1)) {
    // The usual run: it ends on the cursor's row.
    putCodes(cur.row, cur.col, codes.data(), codes.size(), attribute());
    cur.col += static_cast<int>(codes.size());
    cursorMoved();
    return;
  }
  const Cursor before = cursor();
  std::size_t i = 0;
  while (i < codes.size()) putRun(codes, false, &i);
  if (cursor().row != before.row || cursor().col != before.col) cursorMoved();
}

void TextScreen::fillRect(int top, int left, int bottom, int right, Cell cell) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, kRows);
  right = std::min(right, kCols);
  if (top > bottom || left > right) return;
  if (holding() && top == 1 && bottom >= kScrollRows && left == 1 && right == kCols) {
    held_.page = -1;  // every held line is covered: nothing of them is left to draw
  } else {
    settleRows(top, bottom);
  }
  for (int r = top; r <= bottom; ++r) FillCells(page().row(r) + left - 1, static_cast<std::size_t>(right - left + 1), cell);
  touchRows(top, bottom);
}

void TextScreen::clearRows(int first, int last) { fillRect(first, 1, last, kCols, Cell{' ', attribute()}); }

void TextScreen::clearColumns(int row, int first, int last) { fillRect(row, first, row, last, Cell{' ', attribute()}); }

void TextScreen::scrollRowsUp(int top, int bottom, int count) {
  if (!ClipScroll(&top, &bottom, &count)) return;
  if (skip_unseen_ && top == 1 && bottom == kScrollRows) {
    holdScroll(count);
    return;
  }
  settleRows(top, bottom);
  RotateRows(page().order.data() + top - 1, page().order.data() + bottom, count);
  clearRows(bottom - count + 1, bottom);
  touchRows(top, bottom);
}

void TextScreen::scrollRowsDown(int top, int bottom, int count) {
  if (!ClipScroll(&top, &bottom, &count)) return;
  settleRows(top, bottom);
  RotateRows(page().order.data() + top - 1, page().order.data() + bottom, bottom - top + 1 - count);
  clearRows(top, top + count - 1);
  touchRows(top, bottom);
}

void TextScreen::insertCells(int row, int col, int count) {
  if (row < 1 || row > kRows || col < 1 || col > kCols || count <= 0) return;
  settleRows(row, row);
  count = std::min(count, kCols - col + 1);
  Cell* line = page().row(row);
  std::memmove(static_cast<void*>(line + col - 1 + count), line + col - 1,
               sizeof(Cell) * static_cast<std::size_t>(kCols - col + 1 - count));
  FillCells(line + col - 1, static_cast<std::size_t>(count), Cell{' ', attribute()});
  touch(row);
}

void TextScreen::deleteCells(int row, int col, int count) {
  if (row < 1 || row > kRows || col < 1 || col > kCols || count <= 0) return;
  settleRows(row, row);
  count = std::min(count, kCols - col + 1);
  Cell* line = page().row(row);
  std::memmove(static_cast<void*>(line + col - 1), line + col - 1 + count,
               sizeof(Cell) * static_cast<std::size_t>(kCols - col + 1 - count));
  FillCells(line + kCols - count, static_cast<std::size_t>(count), Cell{' ', attribute()});
  touch(row);
}

void TextScreen::setBrightBackgrounds(bool on) {
  if (on == bright_backgrounds_) return;
  bright_backgrounds_ = on;
  dirty_rows_ |= kAllRowsMask;
  ++version_;
}

// --- inspection ---------------------------------------------------------------------------------

const TextScreen::Cell* TextScreen::rowCells(int page, int row) const {
  if (page < 0 || page >= kPages) RaiseError(err::kIllegalFunctionCall);
  CheckPosition(row, 1);
  if (page == held_.page && row <= kScrollRows) settle();
  return pages_[page].row(row);
}

const TextScreen::Cell& TextScreen::cell(int page, int row, int col) const {
  CheckPosition(row, col);
  return rowCells(page, row)[col - 1];
}

std::string TextScreen::rowText(int row) const {
  const Cell* line = rowCells(visible_page_, row);
  std::string text(kCols, ' ');
  for (int c = 0; c < kCols; ++c) text[c] = static_cast<char>(line[c].ch);
  return text;
}

std::string TextScreen::rowTrimmed(int row) const {
  std::string text = rowText(row);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace zarnok
