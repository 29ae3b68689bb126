// Key names as people write them ("Alt-D", "Shift-F1", "Ctrl-End", "Enter", "Ctrl-A") and the
// key texts they stand for. Used by the simulated keyboard's scripts and by the help text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarnok {

// The key text for a name: one character ("Enter" = 13, "Ctrl-A" = 1, "Esc" = 27, "a" = 'a')
// or 0 plus the scan code ("F1" = 0,59). Names are case-insensitive. Empty when unknown.
std::string KeyTextForName(std::string_view name);

// The usual name of a key text, for messages: "Alt-D", "F1", "Enter", "a". Empty when none.
std::string NameForKeyText(const std::string& key_text);

struct KeyHelpLine {
  std::string pc_key;    // "Alt-letter", "Ctrl-PgUp", ...
  std::string host_key;  // what to press on the host terminal
};
// The PC keys the program uses and how to type them on a host terminal (for --help).
std::vector<KeyHelpLine> HostKeyHelp();

}  // namespace zarnok
