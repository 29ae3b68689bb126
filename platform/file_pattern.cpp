// Wildcard matching of file names the way the old disk system did it: name and extension are
// matched separately, "*" fills the rest of its part and "?" also matches the end of a part.
#include <utility>

#include "platform/disk.h"

namespace zarnok {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Name part and extension, split at the last dot. A dot that starts the name (".profile")
// does not begin an extension.
std::pair<std::string_view, std::string_view> SplitExtension(std::string_view s) {
  const std::size_t dot = s.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {s, {}};
  return {s.substr(0, dot), s.substr(dot + 1)};
}

bool MatchesPart(std::string_view pattern, std::string_view text) {
  std::size_t t = 0;
  for (const char p : pattern) {
    if (p == '*') return true;  // the rest of the part, whatever follows the star
    if (p == '?') {
      if (t < text.size()) ++t;  // one character, or the end of the part
      continue;
    }
    if (t >= text.size() || AsciiUpper(p) != AsciiUpper(text[t])) return false;
    ++t;
  }
  return t == text.size();
}

}  // namespace

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  const auto [pattern_name, pattern_ext] = SplitExtension(pattern);
  const auto [name_name, name_ext] = SplitExtension(name);
  return MatchesPart(pattern_name, name_name) && MatchesPart(pattern_ext, name_ext);
}

}  // namespace zarnok
