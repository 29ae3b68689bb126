#include "platform/key_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/keyboard.h"

namespace zarnok {
namespace {

TEST(KeyNamesTest, ExtendedKeysCarryThePcScanCodes) {
  struct Case {
    const char* name;
    int scan;
  };
  const Case cases[] = {
      {"Alt-Q", 16},     {"Alt-P", 25},     {"Alt-A", 30},       {"Alt-L", 38},    {"Alt-Z", 44},
      {"Alt-M", 50},     {"Alt-X", 45},     {"F1", 59},          {"F10", 68},      {"Shift-F1", 84},
      {"Shift-F10", 93}, {"Ctrl-F1", 94},   {"Ctrl-F10", 103},   {"Alt-F1", 104},  {"Alt-F10", 113},
      {"Alt-1", 120},    {"Alt-9", 128},    {"Alt-0", 129},      {"Alt-=", 131},   {"Home", 71},
      {"Up", 72},        {"PgUp", 73},      {"Left", 75},        {"Right", 77},    {"End", 79},
      {"Down", 80},      {"PgDn", 81},      {"Ins", 82},         {"Del", 83},      {"Ctrl-End", 117},
      {"Ctrl-Home", 119}, {"Ctrl-PgUp", 132}, {"Shift-Tab", 15}, {"Ctrl-PrtSc", 114}, {"Ctrl-2", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string key = KeyTextForName(c.name);
    EXPECT_EQ(key, ExtendedKey(c.scan));
    EXPECT_EQ(NameForKeyText(key), c.name);
  }
}

TEST(KeyNamesTest, CharacterKeys) {
  struct Case {
    const char* name;
    std::string text;
  };
  const Case cases[] = {{"Enter", "\r"}, {"Backspace", "\b"}, {"Tab", "\t"}, {"Esc", "\x1b"},
                        {"Space", " "},  {"Ctrl-A", "\x01"},  {"Ctrl-Z", "\x1a"}, {"a", "a"},
                        {"]", "]"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KeyTextForName(c.name), c.text);
    EXPECT_EQ(NameForKeyText(c.text), c.name);
  }
}

TEST(KeyNamesTest, NamesIgnoreCaseButSingleCharactersDoNot) {
  EXPECT_EQ(KeyTextForName("alt-d"), KeyTextForName("Alt-D"));
  EXPECT_EQ(KeyTextForName("SHIFT-f1"), ExtendedKey(84));
  EXPECT_EQ(KeyTextForName("ctrl-m"), "\r");
  EXPECT_EQ(KeyTextForName("A"), "A");
  EXPECT_EQ(KeyTextForName("Fn-E"), ExtendedKey(114));
  EXPECT_EQ(KeyTextForName("Hyper-Q"), "");
  EXPECT_EQ(KeyTextForName(""), "");
  EXPECT_EQ(NameForKeyText(ExtendedKey(200)), "");
  EXPECT_EQ(NameForKeyText(std::string(1, '\x1f')), "");
}

TEST(KeyNamesTest, HelpNamesTheKeysThatNeedExplaining) {
  std::string all;
  for (const KeyHelpLine& line : HostKeyHelp()) {
    EXPECT_FALSE(line.pc_key.empty());
    EXPECT_FALSE(line.host_key.empty());
    all += line.pc_key + "=" + line.host_key + "\n";
  }
  for (const char* needed : {"Alt-letter", "Esc then the letter", "Ctrl-Home", "Ctrl-End", "Ctrl-PgUp", "Fn-E",
                             "Ctrl+Space", "Shift+F1"})
    EXPECT_NE(all.find(needed), std::string::npos) << needed;
}

}  // namespace
}  // namespace zarnok
