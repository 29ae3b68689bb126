// Where the control codes (below 32) and DEL lie among 64 bytes of text, found at once: the
// places where a run of glyphs may end, for the screen and the display modes, which take text
// in runs between them.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarnok {

// Bit k set when p[k] is a control code or DEL; all 64 bytes from p can be read.
inline std::uint64_t ControlCodeBits(const char* p) {
  std::uint64_t bits = 0;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(31);
  const __m128i del = _mm_set1_epi8(127);
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v), _mm_cmpeq_epi8(v, del));
    bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hit))) << (16 * k);
  }
#else
  for (int k = 0; k < 64; ++k) {
    const auto c = static_cast<unsigned char>(p[k]);
    if (c < 32 || c == 127) bits |= 1ull << k;
  }
#endif
  return bits;
}

}  // namespace zarnok
