#include "platform/modem/phonebook.h"

#include <cctype>

namespace zarnok {

namespace {

constexpr std::string_view kIgnoredInNumbers = " \t-()./,TPW;@!";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::string NormalizedNumber(std::string_view number) {
  std::string out;
  for (char c : number) {
    const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (kIgnoredInNumbers.find(up) == std::string_view::npos) out.push_back(up);
  }
  return out;
}

Phonebook Phonebook::Read(std::string_view text) {
  Phonebook book;
  if (text.size() > kMaxBytes) text = text.substr(0, kMaxBytes);
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.size() > kMaxLine) {
      ++book.skipped_;
      continue;
    }
    if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);
    while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
    if (line.empty()) continue;
    // The host is the last word; everything before it is the number.
    std::size_t split = line.size();
    while (split > 0 && !IsBlank(line[split - 1])) --split;
    PhonebookEntry entry;
    entry.number = NormalizedNumber(line.substr(0, split));
    if (split == 0 || entry.number.empty() || !ParseDialTarget(line.substr(split), &entry.target)) {
      ++book.skipped_;
      continue;
    }
    book.entries_.push_back(std::move(entry));
  }
  return book;
}

const PhonebookEntry* Phonebook::find(std::string_view dialed) const {
  const std::string number = NormalizedNumber(dialed);
  if (number.empty()) return nullptr;
  for (const PhonebookEntry& e : entries_) {
    if (e.number == number) return &e;
  }
  return nullptr;
}

}  // namespace zarnok
