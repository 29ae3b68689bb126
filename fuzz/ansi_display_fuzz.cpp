// Any received bytes (or whole sequences of full-screen programs, fuzz/ansi_sequences.h), cut
// into chunks anywhere, through the ANSI display: no crash and no hang,
// the cursor always on rows 1-24 and nothing drawn on row 25, replies never more than what was
// received plus the allowance, tunes within a text's length, and the screen and the tunes the
// same as when the bytes come in one piece; and every frame the same as on a screen that draws
// every line as it comes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/display/ansi_display.h"
#include "fuzz/ansi_sequences.h"
#include "fuzz/unseen_text_check.h"

namespace {

using zarnok::TextScreen;

struct Recorder : zarnok::DisplayOutlet {
  void reply(std::string_view bytes) override { replies += bytes; }
  std::string readLine() override { std::abort(); }  // the ANSI display never asks
  void playTune(std::string_view tune) override {
    if (tune.empty() || tune.size() > zarnok::kMaxText + 1) std::abort();
    tunes.emplace_back(tune);
  }
  std::string replies;
  std::vector<std::string> tunes;
};

bool SameCells(const TextScreen& a, const TextScreen& b) {
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    if (std::memcmp(a.rowCells(0, r), b.rowCells(0, r), sizeof(TextScreen::Cell) * TextScreen::kCols) != 0)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte says how the rest is cut: chunks of 1 to 64 bytes, their lengths taken from
  // the bytes themselves; with its top bit, bytes from 0xE0 on stand for whole sequences.
  const unsigned cut_seed = data[0];
  const std::string expanded =
      zarnok::fuzz::ExpandAnsiTokens(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), (cut_seed & 0x80) != 0);
  const std::string_view bytes(expanded);

  zarnok::SharedState whole_st;
  TextScreen whole;
  Recorder whole_out;
  zarnok::AnsiDisplayChunk(whole_st, whole, whole_out, bytes);

  zarnok::SharedState st;
  TextScreen screen;
  Recorder out;
  zarnok::SharedState drawing_st;
  TextScreen drawing;
  drawing.setSkipUnseen(false);
  zarnok::fuzz::FrameCheck frames;
  Recorder drawing_out;
  std::size_t at = 0;
  std::size_t received = 0;
  while (at < bytes.size()) {
    const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + (cut_seed ^ static_cast<std::uint8_t>(bytes[at])) % 64);
    zarnok::AnsiDisplayChunk(st, screen, out, bytes.substr(at, n));
    zarnok::AnsiDisplayChunk(drawing_st, drawing, drawing_out, bytes.substr(at, n));
    // A frame now and then: the screen is read only there, so lines it holds span chunks.
    if ((static_cast<std::uint8_t>(bytes[at]) & 7) == 0) {
      frames.frame(screen, drawing);
      if (out.replies != drawing_out.replies || out.tunes != drawing_out.tunes) std::abort();
    }
    at += n;
    received += n;
    if (screen.row() < 1 || screen.row() > TextScreen::kScrollRows) std::abort();
    if (screen.col() < 1 || screen.col() > TextScreen::kCols) std::abort();
    if (out.replies.size() > received + static_cast<std::size_t>(zarnok::kAnsiReplyCredit)) std::abort();
    // Row 25 belongs to the program: the display never draws there.
    const TextScreen::Cell* status = screen.rowCells(0, TextScreen::kRows);
    for (int c = 0; c < TextScreen::kCols; ++c) {
      if (!(status[c] == TextScreen::Cell{})) std::abort();
    }
  }
  zarnok::fuzz::AbortUnlessSameScreens(screen, drawing);
  if (!SameCells(screen, whole) || screen.row() != whole.row() || screen.col() != whole.col()) std::abort();
  if (screen.brightBackgrounds() != whole.brightBackgrounds()) std::abort();
  if (out.tunes != whole_out.tunes) std::abort();
  return 0;
}
