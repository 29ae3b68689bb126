// Terminal input of any shape turns into well-formed key texts, and nothing is held forever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/host/key_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zarnok::KeyDecoder decoder;
  zarnok::Nanos now = 0;
  std::size_t i = 0;
  auto drain = [&] {
    std::string key;
    while (decoder.next(&key, now)) {
      const bool one_char = key.size() == 1;
      const bool extended = key.size() == 2 && key[0] == '\0';
      if (!one_char && !extended) std::abort();
    }
  };
  while (i < size) {
    // The first byte of each piece says how long it is and how much time passes before it.
    const std::size_t len = 1 + data[i] % 8;
    now += static_cast<zarnok::Nanos>(data[i] >> 3) * 5'000'000;
    ++i;
    const std::size_t n = std::min(len, size - i);
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + i), n), now);
    i += n;
    drain();
  }
  now += 1'000'000'000;
  drain();
  if (decoder.deadline() != zarnok::kForever) std::abort();  // a pending escape must resolve
  return 0;
}
