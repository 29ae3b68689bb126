// The skip of unseen text in the fuzz targets that show received text: a second screen draws
// every line as it comes, and at the frames the input asks for (and at its end) the two must be
// the same in every cell of every page, the cursor and the pages. Between frames nothing reads
// the skipping screen's cells, so the lines it holds live on from chunk to chunk as in a flood.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/text_screen.h"

namespace zarnok::fuzz {

inline void AbortUnlessSameScreens(const TextScreen& skipping, const TextScreen& drawing) {
  for (int page = 0; page < TextScreen::kPages; ++page) {
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      if (std::memcmp(skipping.rowCells(page, r), drawing.rowCells(page, r), sizeof(TextScreen::Cell) * TextScreen::kCols) != 0)
        std::abort();
    }
  }
  if (skipping.row() != drawing.row() || skipping.col() != drawing.col()) std::abort();
  if (skipping.visibleRow() != drawing.visibleRow() || skipping.visibleCol() != drawing.visibleCol()) std::abort();
  if (skipping.activePage() != drawing.activePage() || skipping.visiblePage() != drawing.visiblePage()) std::abort();
  if (skipping.attribute() != drawing.attribute() || skipping.cursorVisible() != drawing.cursorVisible()) std::abort();
}

// Frames as the frame renderer takes them from the skipping screen: every row of the visible
// page that changed since the last frame is among the rows the screen calls changed, and the
// screen says it changed at all (its version), so no frame leaves a held line out.
class FrameCheck {
 public:
  void frame(TextScreen& skipping, const TextScreen& drawing) {
    AbortUnlessSameScreens(skipping, drawing);
    const std::uint32_t dirty = skipping.dirtyRows();
    const int page = skipping.visiblePage();
    bool changed = false;
    for (int r = 1; r <= TextScreen::kRows; ++r) {
      TextScreen::Cell* seen = last_[r - 1];
      if (std::memcmp(seen, skipping.rowCells(page, r), sizeof last_[0]) == 0) continue;
      changed = true;
      if ((dirty & (1u << (r - 1))) == 0) std::abort();
      std::memcpy(seen, skipping.rowCells(page, r), sizeof last_[0]);
    }
    if (changed && skipping.version() == version_) std::abort();
    version_ = skipping.version();
    skipping.clearDirty();
  }

 private:
  TextScreen::Cell last_[TextScreen::kRows][TextScreen::kCols]{};
  std::uint64_t version_ = 0;
};

// Chunks of the input as ForEachChunk cuts them (a length byte, 1-64, then the bytes); a length
// byte with its top bit set asks for a frame after its chunk.
template <typename Show, typename Frame>
void ForEachChunkAndFrame(std::string_view data, Show show, Frame frame) {
  while (!data.empty()) {
    const auto head = static_cast<unsigned char>(data.front());
    const std::size_t n = 1 + head % 64;
    data.remove_prefix(1);
    std::string chunk(data.substr(0, n));
    data.remove_prefix(chunk.size());
    show(chunk);
    if ((head & 0x80) != 0 || data.empty()) frame();
  }
}

}  // namespace zarnok::fuzz
