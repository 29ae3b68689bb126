// Any text, any cursor moves and any use of the drawing primitives with any numbers leave the
// screen consistent: the active and the shown cursor on the screen, the forms meant for outside values
// never raising, the raising calls refusing without a change, and a hidden page's work never
// showing; and a screen that holds the lines scrolling in at the bottom shows at any moment what
// one that draws every line as it comes shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "fuzz/unseen_text_check.h"
#include "platform/text_screen.h"

namespace {

using zarnok::TextScreen;

// Numbers from the input: mostly near the screen's ranges, sometimes far outside them.
int Number(std::uint8_t a, std::uint8_t b) {
  switch (b & 3) {
    case 0: return a % 30 - 2;
    case 1: return a - 128;
    case 2: return (a & 1) ? 1 << 30 : -(1 << 30);
    default: return a;
  }
}

void CheckCursors(const TextScreen& screen) {
  if (!TextScreen::ValidPosition(screen.row(), screen.col())) std::abort();
  if (!TextScreen::ValidPosition(screen.visibleRow(), screen.visibleCol())) std::abort();
}

// Text written in one go and the same text written a byte at a time end alike (the runs of
// glyphs found many bytes at a time against the byte-by-byte path).
void CheckWholeAgainstBytes(std::string_view text, bool glyphs) {
  TextScreen whole, bytes;
  whole.locate(1 + text.size() % 25, 1 + text.size() % 80);
  bytes.locate(whole.row(), whole.col());
  if (glyphs) {
    whole.writeGlyphs(text);
  } else {
    whole.write(text);
  }
  for (const char c : text) {
    if (glyphs) {
      bytes.writeGlyphs(std::string_view(&c, 1));
    } else {
      bytes.write(c);
    }
  }
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    if (std::memcmp(whole.rowCells(0, r), bytes.rowCells(0, r), sizeof(TextScreen::Cell) * TextScreen::kCols) != 0)
      std::abort();
  }
  if (whole.row() != bytes.row() || whole.col() != bytes.col()) std::abort();
}

// A copy of what the visible page shows.
struct Shown {
  TextScreen::Cell cells[TextScreen::kRows][TextScreen::kCols];
  explicit Shown(const TextScreen& s) {
    for (int r = 1; r <= TextScreen::kRows; ++r)
      std::memcpy(cells[r - 1], s.rowCells(s.visiblePage(), r), sizeof cells[0]);
  }
  bool operator==(const Shown& o) const { return std::memcmp(cells, o.cells, sizeof cells) == 0; }
};

}  // namespace

// The operations of the input, in order; `looked_at` after those the input marks (and where
// only a read of the screen can tell).
template <typename Op>
void ForEachOp(const std::uint8_t* data, std::size_t size, Op op) {
  std::size_t i = 0;
  while (i + 4 < size) {
    const std::uint8_t code = data[i];
    const int a = Number(data[i + 1], data[i + 4]);
    const int b = Number(data[i + 2], data[i + 4] >> 2);
    const int c = Number(data[i + 3], data[i + 4] >> 4);
    const int d = Number(data[i + 4], data[i + 1]);
    i += 5;
    std::string_view text;
    if (code % 12 >= 10) {
      const std::size_t n = std::min<std::size_t>(data[i - 1], size - i);
      text = std::string_view(reinterpret_cast<const char*>(data + i), n);
      i += n;
    }
    op(code, a, b, c, d, TextScreen::Cell{data[i - 1], data[i - 2]}, text);
  }
}

void Apply(TextScreen& screen, std::uint8_t code, int a, int b, int c, int d, TextScreen::Cell cell, std::string_view text) {
  switch (code % 12) {
    case 0: screen.locate(a, b); break;
    case 1: screen.setColors(a, b); break;
    case 2: screen.setMode(a & 1, 0, b, c); break;
    case 3: screen.locateClamped(a, b, c); break;
    case 4: screen.trySetColors(a, b); break;
    case 5: screen.trySetMode(a % 2, 0, b, c); break;
    case 6: screen.fillRect(a, b, c, d, cell); break;
    case 7: screen.clearRows(a, b); break;
    case 8: screen.clearColumns(a, b, c); break;
    case 9:
      if (code & 0x80) {
        screen.scrollRowsUp(a, b, c);
      } else {
        screen.scrollRowsDown(a, b, c);
      }
      break;
    case 10: screen.write(text); break;
    default: screen.writeGlyphs(text); break;
  }
}

// The same operations on a screen that holds lines and on one that draws every line, compared
// only where the input says, so that held lines live on across operations.
void CheckHeldAgainstDrawn(const std::uint8_t* data, std::size_t size) {
  TextScreen skipping, drawing;
  drawing.setSkipUnseen(false);
  zarnok::fuzz::FrameCheck frames;
  ForEachOp(data, size, [&](std::uint8_t code, int a, int b, int c, int d, TextScreen::Cell cell, std::string_view text) {
    bool raised_skipping = false, raised_drawing = false;
    try {
      Apply(skipping, code, a, b, c, d, cell, text);
    } catch (const zarnok::PlatformError&) {
      raised_skipping = true;
    }
    try {
      Apply(drawing, code, a, b, c, d, cell, text);
    } catch (const zarnok::PlatformError&) {
      raised_drawing = true;
    }
    if (raised_skipping != raised_drawing) std::abort();
    if ((code & 0x40) != 0) frames.frame(skipping, drawing);
  });
  zarnok::fuzz::AbortUnlessSameScreens(skipping, drawing);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  CheckWholeAgainstBytes(all, false);
  CheckWholeAgainstBytes(all, true);
  CheckHeldAgainstDrawn(data, size);

  TextScreen screen;
  ForEachOp(data, size, [&](std::uint8_t op, int a, int b, int c, int d, TextScreen::Cell cell, std::string_view text) {
    const bool hidden = screen.activePage() != screen.visiblePage();
    const Shown before(screen);
    const auto version = screen.version();
    const int shown_row = screen.visibleRow(), shown_col = screen.visibleCol();
    bool raised = false;
    try {
      Apply(screen, op, a, b, c, d, cell, text);
    } catch (const zarnok::PlatformError&) {
      // The raising calls refuse out-of-range arguments, and only those.
      if (op % 12 > 2) std::abort();
      raised = true;
    }
    CheckCursors(screen);
    if (raised && !(Shown(screen) == before)) std::abort();
    // Work on a hidden page, other than switching pages, shows nothing.
    if (hidden && screen.activePage() != screen.visiblePage() && op % 12 != 2 && op % 12 != 5) {
      if (!(Shown(screen) == before) || screen.version() != version || screen.visibleRow() != shown_row ||
          screen.visibleCol() != shown_col)
        std::abort();
    }
  });
  return 0;
}
