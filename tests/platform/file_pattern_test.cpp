#include <gtest/gtest.h>

#include "platform/disk.h"

namespace zarnok {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

TEST(FilePattern, MatchesNameAndExtensionSeparately) {
  const PatternCase cases[] = {
      {"*.*", "A.TXT", true},
      {"*.*", "README", true},
      {"*.*", ".profile", true},
      {"*.TXT", "a.txt", true},
      {"*.TXT", "a.txt.bak", false},
      {"*.TXT", "notes.text", false},
      {"A?.T*", "A.TXT", true},    // "?" also matches the end of the name part
      {"A?.T*", "AB.TEXT", true},
      {"A?.T*", "ABC.TXT", false},
      {"A?.T*", "B.TXT", false},
      {"*", "README", true},       // no extension in the pattern: names without one only
      {"*", "A.TXT", false},
      {"*.", "README", true},
      {"?", "", true},
      {"???", "AB", true},
      {"???", "ABCD", false},
      {"A*Z.TXT", "ABC.TXT", true},  // what follows a star in its part is ignored
      {"*Z", "ABC", true},
      {"FILE.TXT", "file.txt", true},
      {"FILE.TXT", "FILE.TX", false},
      {"FILE.TXT", "FILE.TXTX", false},
      {"FILE", "FILE.TXT", false},
      {"F*.?", "FOO.C", true},
      {"F*.?", "FOO.", true},
      {"F*.?", "FOO.CC", false},
      {"ARCHIVE.*", "archive.tar.gz", false},  // the last dot starts the extension
      {"ARCHIVE.TAR.*", "archive.tar.gz", true},
      {"*.GZ", "archive.tar.gz", true},
      {"*.PROFILE", ".profile", false},  // a leading dot is part of the name
      {".*", ".profile", true},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(MatchesFilePattern(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
  }
}

}  // namespace
}  // namespace zarnok
