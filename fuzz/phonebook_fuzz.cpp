// Any text read as a phonebook gives entries with a number to compare and a target that is an
// address with a port from 1 to 65535 (an SSH target with a user of at most 64 characters that
// holds no '@', ':' or space); any dial string resolves or is refused without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/modem/dial_target.h"
#include "platform/modem/phonebook.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckUser(const zarnok::DialTarget& t) {
  Check(t.user.size() <= 64 && t.user.find_first_of("@: \t") == std::string::npos);
  Check(t.user.empty() || t.ssh);
  Check(!(t.ssh && t.raw));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zarnok;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Phonebook book = Phonebook::Read(text);
  Check(book.entries().size() + static_cast<std::size_t>(book.skippedLines()) <= size);
  for (const PhonebookEntry& e : book.entries()) {
    Check(!e.number.empty());
    Check(!e.target.host.empty() && e.target.host.size() <= 253);
    Check(e.target.port >= 1 && e.target.port <= 65535);
    CheckUser(e.target);
    Check(book.find(e.number) != nullptr);
  }
  // Every line of the text as a dial string, against the book itself.
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t end = std::min(text.find('\n', from), text.size());
    DialTarget t;
    if (ResolveDialString(text.substr(from, end - from), book, &t)) {
      Check(t.port >= 1 && t.port <= 65535 && !t.host.empty());
      CheckUser(t);
    }
    from = end + 1;
  }
  return 0;
}
