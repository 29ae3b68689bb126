#include "transfer/file_offer.h"

#include <limits>

namespace zarnok {

namespace {

// The number at the front of `field` in `base`, or nullopt when there is none or it would
// pass `limit`.
std::optional<std::uint64_t> NumberField(std::string_view field, unsigned base, std::uint64_t limit) {
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : field) {
    const unsigned digit = static_cast<unsigned>(c - '0');
    if (c < '0' || digit >= base) return std::nullopt;
    if (value > (limit - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::string Octal(std::uint64_t v) {
  std::string out;
  do {
    out.insert(out.begin(), static_cast<char>('0' + (v & 7)));
    v >>= 3;
  } while (v != 0);
  return out;
}

// The field at `index` (from 0) of the space-separated fields.
std::string_view Field(std::string_view fields, int index) {
  for (int i = 0; i < index; ++i) {
    const std::size_t space = fields.find(' ');
    if (space == std::string_view::npos) return {};
    fields.remove_prefix(space + 1);
  }
  return fields.substr(0, fields.find(' '));
}

}  // namespace

ParsedOffer ParseFileInfo(std::string_view data) {
  ParsedOffer parsed;
  const std::size_t nul = data.find('\0');
  if (nul == std::string_view::npos) return parsed;
  if (nul == 0) {
    parsed.kind = ParsedOffer::Kind::EndOfBatch;
    return parsed;
  }
  parsed.kind = ParsedOffer::Kind::File;
  parsed.offer.name = std::string(data.substr(0, nul));
  std::string_view fields = data.substr(nul + 1);
  fields = fields.substr(0, fields.find('\0'));
  // Lengths beyond what a signed file offset holds are nonsense, as are times past year 9999.
  parsed.offer.length = NumberField(Field(fields, 0), 10, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
  if (const auto t = NumberField(Field(fields, 1), 8, 253402300799ull); t && *t != 0) {
    parsed.offer.modified = static_cast<std::int64_t>(*t);
  }
  return parsed;
}

std::string FileInfo(std::string_view name, std::uint64_t length, std::optional<std::int64_t> modified,
                     std::uint32_t files_left, std::uint64_t bytes_left) {
  std::string info(name);
  info += '\0';
  info += std::to_string(length) + " " + Octal(modified && *modified > 0 ? static_cast<std::uint64_t>(*modified) : 0) +
          " 0 0 " + std::to_string(files_left) + " " + std::to_string(bytes_left);
  info += '\0';
  return info;
}

}  // namespace zarnok
