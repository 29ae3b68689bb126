// The man page zarnok(1) and --help agree: the same options, the same lines, the same keys.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/host_options.h"
#include "platform/key_names.h"

namespace zarnok {
namespace {

// The man page's text as it reads: escapes undone, the font macros' arguments joined as roff
// joins them.
std::string ManPageText() {
  std::ifstream in(std::string(ZARNOK_SOURCE_DIR) + "/docs/zarnok.1");
  std::string out;
  for (std::string line; std::getline(in, line);) {
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
    for (std::size_t at; (at = line.find("\\(aq")) != std::string::npos;) line.replace(at, 4, "'");
    for (std::size_t at; (at = line.find("\\f")) != std::string::npos;) line.erase(at, 3);
    if (line.size() > 4 && line[0] == '.' && (line[2] == 'I' || line[2] == 'R') && line[3] == ' ') {
      std::string joined;  // .BI a "b c" d -> ab cd
      bool quoted = false;
      for (char c : line.substr(4)) {
        if (c == '"') {
          quoted = !quoted;
        } else if (c != ' ' || quoted) {
          joined += c;
        }
      }
      line = joined;
    } else if (line.rfind(".B ", 0) == 0 || line.rfind(".I ", 0) == 0) {
      line = line.substr(3);
    }
    out += line + "\n";
  }
  return out;
}

std::set<std::string> Options(const std::string& text) {
  std::set<std::string> found;
  for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
    std::size_t end = at + 2;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '-')) ++end;
    if (end > at + 2) found.insert(text.substr(at, end - at));
  }
  return found;
}

// The first word of each line under "SPEC is one of:" in --help.
std::vector<std::string> Lines(const std::string& help) {
  std::vector<std::string> specs;
  std::istringstream in(help.substr(help.find("SPEC is one of:")));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && !line.empty()) {
    if (line.rfind("   ", 0) == 0 && line[3] == ' ') continue;  // a continued description
    std::istringstream words(line);
    std::string word;
    words >> word;
    specs.push_back(word);
  }
  return specs;
}

TEST(ManPageTest, HasEveryOptionOfHelpAndNoOther) {
  const std::string help = ParseCommandLine({"--help"}).message;
  const std::string man = ManPageText();
  ASSERT_NE(man.find(".TH ZARNOK 1"), std::string::npos) << "docs/zarnok.1 missing";
  EXPECT_EQ(Options(man), Options(help));
  for (const char* synopsis : {"--com1 SPEC", "--com2 SPEC", "--phonebook FILE", "--lpt1 PATH", "--drive X=DIR"}) {
    EXPECT_NE(man.find(synopsis), std::string::npos) << synopsis;
  }
}

TEST(ManPageTest, DescribesEveryLineAndEveryKeyOfHelp) {
  const std::string help = ParseCommandLine({"--help"}).message;
  const std::string man = ManPageText();
  const std::vector<std::string> specs = Lines(help);
  EXPECT_GE(specs.size(), 8u);
  for (const std::string& spec : specs) EXPECT_NE(man.find("\n" + spec + "\n"), std::string::npos) << spec;
  for (const KeyHelpLine& key : HostKeyHelp()) {
    EXPECT_NE(man.find("\n" + std::string(key.pc_key) + "\n"), std::string::npos) << key.pc_key;
  }
  for (const char* file : {"qorvid.def", "qorvid.dir", "qorvid.key", "qorvid.pbk"}) {
    EXPECT_NE(man.find(file), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace zarnok
