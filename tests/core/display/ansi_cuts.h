// For the ANSI display's tests: a text shown in one piece, and cut into three chunks at every
// pair of places, must give the same screen, cursor, replies and tunes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/display/ansi_display.h"

namespace zarnok::testing {

class RecordingOutlet : public DisplayOutlet {
 public:
  void reply(std::string_view bytes) override { replies += bytes; }
  void playTune(std::string_view tune) override { tunes.emplace_back(tune); }
  std::string readLine() override {
    ADD_FAILURE() << "the ANSI display asked the user for a line";
    return {};
  }
  std::string replies;
  std::vector<std::string> tunes;
};

// The display alone: its state, its screen and what it sent out.
struct AnsiShown {
  void show(std::string_view bytes) { AnsiDisplayChunk(st, screen, out, bytes); }
  SharedState st;
  TextScreen screen;
  RecordingOutlet out;
};

// Shows `text` in one piece and in three pieces, the first cut anywhere and the second every
// `step` bytes after it; adds a failure where they differ. Returns the one piece's outcome.
inline std::unique_ptr<AnsiShown> ExpectTheSameWhereverCut(const std::string& text, std::size_t step) {
  auto whole = std::make_unique<AnsiShown>();
  whole->show(text);
  for (std::size_t cut1 = 0; cut1 <= text.size(); ++cut1) {
    for (std::size_t cut2 = cut1; cut2 <= text.size(); cut2 += step) {
      AnsiShown parts;
      parts.show(std::string_view(text).substr(0, cut1));
      parts.show(std::string_view(text).substr(cut1, cut2 - cut1));
      parts.show(std::string_view(text).substr(cut2));
      const TextScreen& a = parts.screen;
      const TextScreen& b = whole->screen;
      for (int r = 1; r <= TextScreen::kRows; ++r) {
        if (!std::equal(a.rowCells(0, r), a.rowCells(0, r) + TextScreen::kCols, b.rowCells(0, r))) {
          ADD_FAILURE() << "row " << r << " cut at " << cut1 << ", " << cut2 << ": " << a.rowTrimmed(r) << " | "
                        << b.rowTrimmed(r);
          return whole;
        }
      }
      const bool same = a.row() == b.row() && a.col() == b.col() && a.cursorVisible() == b.cursorVisible() &&
                        a.brightBackgrounds() == b.brightBackgrounds() && parts.out.replies == whole->out.replies &&
                        parts.out.tunes == whole->out.tunes;
      if (!same) {
        ADD_FAILURE() << "the cursor, a mode, the replies or the tunes differ cut at " << cut1 << ", " << cut2;
        return whole;
      }
    }
  }
  return whole;
}

}  // namespace zarnok::testing
