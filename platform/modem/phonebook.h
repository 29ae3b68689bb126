// The built-in modem's phonebook: telephone numbers that stand for telnet and SSH systems, so
// the dialing directory's numbers can reach them. One entry a line, "NUMBER HOST[:PORT]", with
// "raw:" before the host for a plain TCP service, or an SSH system as "ssh://USER@HOST:PORT";
// "#" starts a comment. The number may hold spaces: the last word of a line is the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/dial_target.h"

namespace zarnok {

struct PhonebookEntry {
  std::string number;  // the number compared (NormalizedNumber of what the line says)
  DialTarget target;
};

class Phonebook {
 public:
  // Lines longer than this and text past kMaxBytes are not read.
  static constexpr std::size_t kMaxLine = 1024;
  static constexpr std::size_t kMaxBytes = 1 << 20;

  Phonebook() = default;
  // Reads the entries of a phonebook file's text; lines that are neither entries, comments
  // nor blank are counted in skippedLines().
  static Phonebook Read(std::string_view text);

  // The entry whose number is `dialed` once both are normalised, or nullptr.
  const PhonebookEntry* find(std::string_view dialed) const;
  const std::vector<PhonebookEntry>& entries() const { return entries_; }
  int skippedLines() const { return skipped_; }

 private:
  std::vector<PhonebookEntry> entries_;
  int skipped_ = 0;
};

// A number as it is compared: without the punctuation (space - ( ) . / ,) and the Hayes dial
// modifiers (T P W ; @ !), upper-cased.
std::string NormalizedNumber(std::string_view number);

}  // namespace zarnok
