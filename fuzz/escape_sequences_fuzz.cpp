// Any received bytes, in chunks of any size, through the normal display: escape sequences (with
// the tune player behind the music sequence, questions answered at once) never crash, never
// hang, keep the cursor and colours on the screen, the collected sequence within 255
// characters and the sound queue within its bounds; and every frame is the screen a machine
// that draws every line as it comes shows, with the same answers on the line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/display/displays.h"
#include "fuzz/received_text_harness.h"
#include "fuzz/unseen_text_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  if (size == 0) return 0;
  fuzz::ReceivedTextMachine m, drawing;
  fuzz::FrameCheck frames;
  drawing.screen.setSkipUnseen(false);
  m.keys.typed = drawing.keys.typed = (data[0] & 1) != 0;  // a key waiting ends every wait for music
  ProgramDisplays displays(m.program), drawing_displays(drawing.program);
  fuzz::ForEachChunkAndFrame(
      std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1),
      [&](std::string& chunk) {
        displays.pcjr().show(chunk);
        drawing_displays.pcjr().show(chunk);
        m.check();
        drawing.check();
      },
      [&] {
        frames.frame(m.screen, drawing.screen);
        if (m.com1.written() != drawing.com1.written() || m.sound.queueEnd() != drawing.sound.queueEnd()) std::abort();
      });
  return 0;
}
