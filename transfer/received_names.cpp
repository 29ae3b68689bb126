#include "transfer/received_names.h"

namespace zarnok {

namespace {

constexpr std::string_view kFallbackName = "UNNAMED";
constexpr int kMostSuffixes = 9999;

bool Unsafe(unsigned char c) {
  return c < 32 || c == 127 || std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos;
}

// `text` cut to at most `n` bytes, never inside a UTF-8 sequence.
std::string CutAtCharacter(std::string text, std::size_t n) {
  if (text.size() <= n) return text;
  std::size_t end = n;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace

std::string PartFileName(const std::string& name) {
  constexpr std::string_view kSuffix = ".part";
  return name.substr(0, kMaxReceivedName - kSuffix.size()) + std::string(kSuffix);
}

std::string SafeReceivedName(std::string_view offered) {
  const std::size_t slash = offered.find_last_of("/\\");
  std::string name(slash == std::string_view::npos ? offered : offered.substr(slash + 1));
  for (char& c : name) {
    if (Unsafe(static_cast<unsigned char>(c))) c = '_';
  }
  name = CutAtCharacter(std::move(name), kMaxReceivedName);
  if (name.empty() || name == "." || name == "..") return std::string(kFallbackName);
  return name;
}

std::optional<std::string> FreeName(std::string_view name, const std::function<bool(const std::string&)>& taken) {
  if (!taken(std::string(name))) return std::string(name);
  for (int n = 1; n <= kMostSuffixes; ++n) {
    const std::string suffix = "." + std::to_string(n);
    std::string candidate = CutAtCharacter(std::string(name), kMaxReceivedName - suffix.size()) + suffix;
    if (!taken(candidate)) return candidate;
  }
  return std::nullopt;
}

ExistingFilePlan PlanForExisting(std::optional<std::uint64_t> local, std::optional<std::uint64_t> offered,
                                 bool can_check) {
  using Kind = ExistingFilePlan::Kind;
  if (!local) return {Kind::Create, 0};
  if (*local == 0) return {Kind::Resume, 0};  // nothing in it to lose
  if (can_check && offered && *local < *offered) return {Kind::CheckPrefix, *local};
  return {Kind::FreeName, 0};
}

}  // namespace zarnok
