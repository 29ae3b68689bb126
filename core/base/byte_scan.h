// Finding the next byte of a small set in received text, sixteen bytes at a time where the
// machine allows: floods of received text are mostly plain characters, and the display step
// only needs to stop at the few codes that mean something to it.
#pragma once

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zarnok {

// Up to four byte values to look for.
class ByteSet {
 public:
  constexpr ByteSet(std::initializer_list<char> codes) {
    for (char c : codes) {
      if (count_ < 4) codes_[count_++] = c;
    }
  }

  // The first position from `from` whose byte is in the set, or text.size().
  std::size_t findIn(std::string_view text, std::size_t from) const {
    std::size_t i = from;
#if defined(__SSE2__)
    __m128i wanted[4];
    for (int k = 0; k < count_; ++k) wanted[k] = _mm_set1_epi8(codes_[k]);
    for (; i + 16 <= text.size(); i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      __m128i hit = _mm_cmpeq_epi8(v, wanted[0]);
      for (int k = 1; k < count_; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, wanted[k]));
      if (const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)); mask != 0) {
        return i + static_cast<std::size_t>(__builtin_ctz(mask));
      }
    }
#endif
    for (; i < text.size(); ++i) {
      for (int k = 0; k < count_; ++k) {
        if (text[i] == codes_[k]) return i;
      }
    }
    return text.size();
  }

 private:
  char codes_[4]{};
  int count_ = 0;
};

// The first position from `from` that holds a control code (below 32) or DEL, or text.size():
// where plain text ends, whatever the control code.
inline std::size_t FindControlOrDel(std::string_view text, std::size_t from) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(31);
  const __m128i del = _mm_set1_epi8(127);
  auto hits = [&](std::size_t at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at));
    const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(v, below), v), _mm_cmpeq_epi8(v, del));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
  };
  for (; i + 16 <= text.size(); i += 16) {
    if (const unsigned mask = hits(i); mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  if (i < text.size() && text.size() - from >= 16) {
    // The last few: the sixteen that end there, less those already looked at.
    const unsigned mask = hits(text.size() - 16) >> (16 - (text.size() - i));
    return mask != 0 ? i + static_cast<std::size_t>(__builtin_ctz(mask)) : text.size();
  }
#endif
  for (; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 32 || c == 127) return i;
  }
  return text.size();
}

// Removes every `code` from `text` in place.
inline void RemoveByte(std::string& text, char code) {
  char* const begin = text.data();
  char* const end = begin + text.size();
  char* hit = static_cast<char*>(std::memchr(begin, code, text.size()));
  if (hit == nullptr) return;
  char* out = hit;
  for (char* from = hit + 1; from < end;) {
    char* next = static_cast<char*>(std::memchr(from, code, static_cast<std::size_t>(end - from)));
    if (next == nullptr) next = end;
    std::memmove(out, from, static_cast<std::size_t>(next - from));
    out += next - from;
    from = next + 1;
  }
  text.resize(static_cast<std::size_t>(out - begin));
}

}  // namespace zarnok
