// Any received bytes, in chunks of any size, through the IBM 3101 display never crash and keep
// the emulated cursor in rows 1-24, columns 1-80, with the console's cursor on the screen, from
// wherever a command may have left the console's cursor; and every frame is the screen a machine
// that draws every line as it comes shows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/display/displays.h"
#include "fuzz/received_text_harness.h"
#include "fuzz/unseen_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  fuzz::ReceivedTextMachine m, drawing;
  fuzz::FrameCheck frames;
  drawing.screen.setSkipUnseen(false);
  auto& st = m.program.st;
  st.Ibm3101On = drawing.program.st.Ibm3101On = true;
  if (size >= 2) {
    m.screen.locate(1 + data[0] % TextScreen::kRows, 1 + data[1] % TextScreen::kCols);
    drawing.screen.locate(m.screen.row(), m.screen.col());
  }
  ProgramDisplays displays(m.program), drawing_displays(drawing.program);
  fuzz::ForEachChunkAndFrame(
      std::string_view(reinterpret_cast<const char*>(data), size),
      [&](std::string& chunk) {
        displays.active().show(chunk);
        drawing_displays.active().show(chunk);
        m.check();
        drawing.check();
        const Ibm3101Terminal& t = st.Ibm3101;
        if (t.Row < 1 || t.Row > 24 || t.Col < 1 || t.Col > 80) std::abort();
      },
      [&] { frames.frame(m.screen, drawing.screen); });
  return 0;
}
