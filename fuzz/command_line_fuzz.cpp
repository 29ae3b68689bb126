// The command line, any words at all: it always comes back as one of its four answers. An
// error has a message; help and the version end with a line end; options taken to
// run hold lines that are valid specs, drive letters A-Z with absolute folders, and a sound mode
// that is valid. The same words give the same answer again.
//
// Input: the words, separated by byte 0.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/host/host_sound.h"

namespace {

using namespace zarnok;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> words;
  while (!input.empty() && words.size() < 64) {
    const std::size_t end = std::min(input.find('\0'), input.size());
    words.emplace_back(input.substr(0, end));
    input.remove_prefix(std::min(end + 1, input.size()));
  }
  const CommandLineResult r = ParseCommandLine(words);
  std::string why;
  switch (r.action) {
    case CommandLineAction::Error:
      Check(!r.message.empty());
      break;
    case CommandLineAction::Help:
    case CommandLineAction::Version:
      Check(!r.message.empty() && r.message.back() == '\n');
      break;
    case CommandLineAction::Run:
      Check(r.message.empty());
      Check(ValidSerialSpec(r.options.com1, &why) && ValidSerialSpec(r.options.com2, &why));
      Check(r.options.sound.empty() || ValidSoundMode(r.options.sound, &why));
      for (const auto& [letter, folder] : r.options.drives.drives) {
        Check(letter >= 'A' && letter <= 'Z');
        Check(folder.is_absolute());
      }
      break;
    default:
      Check(false);
  }
  const CommandLineResult again = ParseCommandLine(words);
  Check(again.action == r.action && again.message == r.message && again.options.com1 == r.options.com1);
  return 0;
}
