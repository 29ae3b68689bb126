// For the ANSI fuzz targets: input bytes that stand for whole control sequences, so that the
// fuzzer reaches the sequences of full-screen programs (regions, insert and delete, tabs,
// repeat, auto-wrap, SGR 10 and 11, iCE colours) as often as stray bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarnok::fuzz {

// The sequences a token byte stands for; "#" is a parameter taken from the next input byte
// (0-29, so 0, 1, the last row and past it all come up).
inline constexpr std::array<const char*, 32> kAnsiSequenceTokens = {
    "\x1b[#L",  "\x1b[#M",  "\x1b[#@",   "\x1b[#P",   "\x1b[#X",  "\x1b[#K",   "\x1b[#G",   "\x1b[#d",
    "\x1b[#Z",  "\x1b[#I",  "\x1bH",     "\x1b[#g",   "\x1b[#S",  "\x1b[#T",   "\x1b[#b",   "\x1b[#;#r",
    "\x1b" "D", "\x1b" "E", "\x1bM",     "\x1b[?7l",  "\x1b[?7h", "\x1b[?33h", "\x1b[?33l", "\x1b[11m",
    "\x1b[10m", "\x1b[4m",  "\x1b[#;#H", "\x1b[#;#;#T", "\x1b[#A", "\x1b[#B",  "\r\n",      "\t",
};

// With `expand`, every byte from 0xE0 on becomes the sequence it stands for (its parameters
// from the bytes after it); without, the bytes stay as they are.
inline std::string ExpandAnsiTokens(std::string_view in, bool expand) {
  if (!expand) return std::string(in);
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const auto b = static_cast<unsigned char>(in[i]);
    if (b < 0xE0) {
      out.push_back(in[i]);
      continue;
    }
    for (const char* p = kAnsiSequenceTokens[b - 0xE0]; *p != 0; ++p) {
      if (*p != '#') {
        out.push_back(*p);
      } else if (i + 1 < in.size()) {
        out += std::to_string(static_cast<unsigned char>(in[++i]) % 30);
      }
    }
  }
  return out;
}

}  // namespace zarnok::fuzz
