// Any received bytes, in chunks of any size, through the ANSI display of the whole program
// (--ansi), with the tune player behind its music: never a crash or a hang, the cursor on rows
// 1-24 with valid colours, nothing drawn on row 25, the sound queue within its bounds, and never more sent down the line
// than was received plus one chunk's allowance; and every frame is the screen a machine that
// draws every line as it comes shows, with the same replies on the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/display/ansi_display.h"
#include "core/display/displays.h"
#include "fuzz/ansi_sequences.h"
#include "fuzz/received_text_harness.h"
#include "fuzz/unseen_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  if (size == 0) return 0;
  fuzz::ReceivedTextMachine m, drawing;
  fuzz::FrameCheck frames;
  drawing.screen.setSkipUnseen(false);
  m.program.st.AnsiOn = drawing.program.st.AnsiOn = true;
  m.keys.typed = drawing.keys.typed = (data[0] & 1) != 0;  // a key waiting ends every wait for music
  // With the first byte's top bit, bytes from 0xE0 on stand for whole sequences (in every chunk).
  const bool tokens = (data[0] & 0x80) != 0;
  ProgramDisplays displays(m.program), drawing_displays(drawing.program);
  std::size_t received = 0;
  auto frame = [&] {
    frames.frame(m.screen, drawing.screen);
    if (m.com1.written() != drawing.com1.written() || m.sound.queueEnd() != drawing.sound.queueEnd()) std::abort();
  };
  fuzz::ForEachChunkAndFrame(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), [&](std::string& raw) {
    std::string chunk = fuzz::ExpandAnsiTokens(raw, tokens);
    received += chunk.size();
    displays.active().show(chunk);
    drawing_displays.active().show(chunk);
    if (m.screen.row() > TextScreen::kScrollRows) std::abort();
    // Row 25 belongs to the program: the display never draws there.
    const TextScreen::Cell* status = m.screen.rowCells(0, TextScreen::kRows);
    for (int c = 0; c < TextScreen::kCols; ++c) {
      if (!(status[c] == TextScreen::Cell{})) std::abort();
    }
    if (m.com1.written().size() > received + static_cast<std::size_t>(kAnsiReplyCredit)) std::abort();
    m.check();
    drawing.check();
  }, frame);
  return 0;
}
