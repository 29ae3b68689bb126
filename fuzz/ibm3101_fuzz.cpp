// Any received bytes, in chunks of any size, through the IBM 3101 display never crash and keep
// the emulated cursor in rows 1-24, columns 1-80, with the console's cursor on the screen and
// the sequence state one of its four.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/display/ibm3101.h"
#include "fuzz/received_text_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  fuzz::ReceivedTextMachine m;
  auto& st = m.program.st;
  st.Ibm3101On = true;
  if (size >= 2) {  // wherever a command may have left the cursor
    st.SavedRow = data[0] % 30 - 2;
    st.SavedCol = data[1] % 90 - 2;
  }
  fuzz::ForEachChunk(std::string_view(reinterpret_cast<const char*>(data), size), [&](std::string& chunk) {
    Ibm3101ShowChunk(m.program, chunk);
    m.check();
    if (st.SavedRow < 1 || st.SavedRow > 24 || st.SavedCol < 1 || st.SavedCol > 80) std::abort();
    if (st.Ibm3101State < 0 || st.Ibm3101State > 3) std::abort();
  });
  return 0;
}
