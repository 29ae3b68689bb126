#include "platform/key_names.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/keyboard.h"

namespace zarnok {

namespace {

struct NamedKey {
  std::string name;
  std::string text;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The PC's scan code for Alt with a letter (the letter rows of the keyboard).
int AltLetterScanCode(char letter) {
  static constexpr std::string_view kRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  static constexpr int kFirst[] = {16, 30, 44};
  for (int r = 0; r < 3; ++r) {
    const std::size_t at = kRows[r].find(letter);
    if (at != std::string_view::npos) return kFirst[r] + static_cast<int>(at);
  }
  return 0;
}

std::string Join(std::string_view prefix, std::string_view rest) {
  std::string out;
  out.reserve(prefix.size() + rest.size());
  out.append(prefix).append(rest);
  return out;
}

std::vector<NamedKey> BuildTable() {
  std::vector<NamedKey> t;
  auto ch = [](int c) { return std::string(1, static_cast<char>(c)); };
  t.push_back({"Enter", ch(13)});
  t.push_back({"Backspace", ch(8)});
  t.push_back({"Tab", ch(9)});
  t.push_back({"Esc", ch(27)});
  t.push_back({"Space", ch(' ')});
  for (char l = 'A'; l <= 'Z'; ++l) t.push_back({Join("Ctrl-", {&l, 1}), ch(l - 'A' + 1)});
  t.push_back({"Ctrl-2", ExtendedKey(3)});
  for (int f = 1; f <= 10; ++f) {
    const std::string n = Join("F", std::to_string(f));
    t.push_back({n, ExtendedKey(58 + f)});
    t.push_back({Join("Shift-", n), ExtendedKey(83 + f)});
    t.push_back({Join("Ctrl-", n), ExtendedKey(93 + f)});
    t.push_back({Join("Alt-", n), ExtendedKey(103 + f)});
  }
  for (char l = 'A'; l <= 'Z'; ++l) t.push_back({Join("Alt-", {&l, 1}), ExtendedKey(AltLetterScanCode(l))});
  for (int d = 1; d <= 10; ++d) t.push_back({Join("Alt-", std::to_string(d % 10)), ExtendedKey(119 + d)});
  t.push_back({"Alt-=", ExtendedKey(131)});
  static const struct {
    const char* name;
    int scan;
  } kExtended[] = {
      {"Shift-Tab", 15}, {"Home", 71},       {"Up", 72},         {"PgUp", 73},
      {"Left", 75},      {"Right", 77},      {"End", 79},        {"Down", 80},
      {"PgDn", 81},      {"Ins", 82},        {"Del", 83},        {"Ctrl-PrtSc", 114},
      {"Ctrl-Left", 115}, {"Ctrl-Right", 116}, {"Ctrl-End", 117}, {"Ctrl-PgDn", 118},
      {"Ctrl-Home", 119}, {"Ctrl-PgUp", 132},
  };
  for (const auto& k : kExtended) t.push_back({k.name, ExtendedKey(k.scan)});
  return t;
}

const std::vector<NamedKey>& Table() {
  static const std::vector<NamedKey> table = BuildTable();
  return table;
}

// Other names people write for a key; the table above holds the names shown in messages.
const NamedKey* Alias(const std::string& lower) {
  static const std::vector<NamedKey> aliases = {
      {"fn-e", ExtendedKey(114)},   {"return", std::string(1, '\r')},
      {"escape", std::string(1, '\x1b')}, {"ctrl-space", ExtendedKey(3)},
      {"ctrl-@", ExtendedKey(3)},   {"pageup", ExtendedKey(73)},
      {"pagedown", ExtendedKey(81)}, {"insert", ExtendedKey(82)},
      {"delete", ExtendedKey(83)},
  };
  for (const auto& a : aliases)
    if (a.name == lower) return &a;
  return nullptr;
}

}  // namespace

std::string KeyTextForName(std::string_view name) {
  if (name.size() == 1) return std::string(name);
  const std::string lower = Lower(name);
  for (const auto& k : Table())
    if (Lower(k.name) == lower) return k.text;
  if (const NamedKey* a = Alias(lower)) return a->text;
  return {};
}

std::string NameForKeyText(const std::string& key_text) {
  for (const auto& k : Table())
    if (k.text == key_text) return k.name;
  if (key_text.size() == 1) {
    const auto c = static_cast<unsigned char>(key_text[0]);
    if ((c > 32 && c < 127) || c >= 128) return key_text;
  }
  return {};
}

std::vector<KeyHelpLine> HostKeyHelp() {
  return {
      {"Alt-letter", "Alt+letter, or Esc then the letter"},
      {"Alt-1 .. Alt-0, Alt-=", "Alt+digit, Alt+=, or Esc then the key"},
      {"F1 .. F10", "F1 .. F10"},
      {"Shift-F1 .. Shift-F10", "Shift+F1 .. Shift+F10"},
      {"Ctrl-F1 .. Ctrl-F10", "Ctrl+F1 .. Ctrl+F10"},
      {"Alt-F1 .. Alt-F10", "Alt+F1 .. Alt+F10"},
      {"Home, End, PgUp, PgDn", "Home, End, PgUp (Page Up), PgDn (Page Down)"},
      {"Cursor keys", "the arrow keys"},
      {"Ctrl-Home", "Ctrl+Home"},
      {"Ctrl-End", "Ctrl+End"},
      {"Fn-E, Ctrl-PgUp", "Ctrl+PgUp"},
      {"Shift-Tab", "Shift+Tab"},
      {"Ctrl-2", "Ctrl+2 or Ctrl+Space (types the code 0 in answers and prompts)"},
      {"Ctrl-letter", "Ctrl+letter: its control code (Ctrl+J a line feed; Ctrl+C does not stop the program)"},
      {"Esc", "Esc, then wait a moment before the next key"},
      {"Backspace", "Backspace"},
  };
}

}  // namespace zarnok
