// The bash completion offers what `zarnok --help` lists: every option, every kind of line and
// sound, and file names after the prefixes that take them. A new option fails here until the
// completion knows it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

const std::string kBashCompletion = "/usr/share/bash-completion/bash_completion";
const std::string kCompletion = std::string(ZARNOK_SOURCE_DIR) + "/completion/zarnok.bash";

std::string Help() { return Shell(Quote(ZARNOK_BINARY) + " --help"); }

// The options of the help's option table: its lines that start with two spaces and "--".
std::set<std::string> HelpOptions() {
  std::set<std::string> options;
  std::stringstream help(Help());
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("  --", 0) != 0) continue;
    options.insert(line.substr(2, line.find(' ', 2) - 2));
  }
  return options;
}

// The words the help lists under `heading` ("SPEC is one of:"), as they are typed before their
// argument: "pty:LINK" is "pty:", "tcp:HOST:PORT" is "tcp:". Device paths are left out.
std::set<std::string> HelpKinds(const std::string& heading) {
  std::set<std::string> kinds;
  std::stringstream help(Help());
  bool in_list = false;
  for (std::string line; std::getline(help, line);) {
    if (line == heading) {
      in_list = true;
      continue;
    }
    if (!in_list) continue;
    if (line.empty()) break;
    if (line.size() < 3 || line[2] == ' ' || line[2] == '/') continue;  // a wrapped line, a path
    std::string word = line.substr(2, line.find(' ', 2) - 2);
    if (const std::size_t colon = word.find(':'); colon != std::string::npos) word.resize(colon + 1);
    kinds.insert(word);
  }
  return kinds;
}

// What the completion offers for `line` (the cursor at its end), with the line cut into words as
// bash cuts it for completion: at blanks, and ":" and "=" as words of their own.
std::set<std::string> Complete(const std::string& line) {
  std::vector<std::string> words{""};
  for (char c : line) {
    if (c == ' ') {
      if (!words.back().empty()) words.emplace_back();
    } else if (c == ':' || c == '=') {
      if (words.back().empty()) words.back() = std::string(1, c);
      else words.push_back(std::string(1, c));
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty() && line.back() != ' ') words.pop_back();
  std::string script = "source " + Quote(kBashCompletion) + " && source " + Quote(kCompletion) +
                       " || exit 1\nCOMP_LINE=" + Quote(line) + "; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(";
  for (const std::string& w : words) script += Quote(w) + " ";
  script += ")\nCOMP_CWORD=" + std::to_string(words.size() - 1) +
            "\nfn=$(complete -p zarnok | sed -n 's/.*-F \\([^ ]*\\).*/\\1/p')\n"
            "\"$fn\" zarnok \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::set<std::string> replies;
  std::stringstream out(Shell("bash -c " + Quote(script) + " 2>&1"));
  for (std::string reply; std::getline(out, reply);) {
    if (!reply.empty()) replies.insert(reply);
  }
  return replies;
}

std::string Listed(const std::set<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += " " + w;
  return s;
}

class BashCompletionE2ETest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kBashCompletion))
      FAIL() << kBashCompletion << " is missing: scripts/install-deps.sh installs bash-completion";
  }
};

TEST_F(BashCompletionE2ETest, OffersEveryOptionOfTheHelpAndNoOther) {
  const std::set<std::string> options = HelpOptions();
  ASSERT_TRUE(options.count("--com1") && options.count("--version")) << Help();
  EXPECT_EQ(Complete("zarnok --"), options) << "help:" << Listed(options) << "\ncompletion:" << Listed(Complete("zarnok --"));
  EXPECT_EQ(Complete("zarnok "), options);
  EXPECT_EQ(Complete("zarnok --com1 modem --so"), std::set<std::string>{"--sound"});
}

TEST_F(BashCompletionE2ETest, OffersEveryKindOfLineAndSoundOfTheHelp) {
  struct Case {
    std::string line, heading;
  };
  for (const Case& c : {Case{"zarnok --com1 ", "SPEC is one of:"}, Case{"zarnok --com2 ", "SPEC is one of:"},
                        Case{"zarnok --sound ", "MODE is one of:"}, Case{"zarnok --sound=", "MODE is one of:"}}) {
    const std::set<std::string> kinds = HelpKinds(c.heading);
    ASSERT_GE(kinds.size(), 3u) << c.heading << "\n" << Help();
    EXPECT_EQ(Complete(c.line), kinds) << c.line << "\nhelp:" << Listed(kinds);
  }
}

// bash puts a reply in place of the text after the word's last ":" or "=", so the replies after a
// prefix are the bare names.
TEST_F(BashCompletionE2ETest, CompletesFileNamesAfterThePrefixesThatTakeThem) {
  TempFolder folder;
  folder.write("line-a", "");
  std::filesystem::create_directory(folder.path() / "sub");
  const std::string dir = folder.path().string();
  struct Case {
    std::string line;
    std::set<std::string> replies;
    bool only = true;  // nothing else is offered
  };
  for (const Case& c : {Case{"zarnok --com1 pty:" + dir + "/li", {dir + "/line-a"}},
                        Case{"zarnok --sound wav:" + dir + "/li", {dir + "/line-a"}},
                        Case{"zarnok --sound=wav:" + dir + "/li", {dir + "/line-a"}},
                        Case{"zarnok --drive B=" + dir + "/", {dir + "/sub"}},
                        Case{"zarnok --phonebook " + dir + "/li", {dir + "/line-a"}},
                        Case{"zarnok --log=" + dir + "/s", {dir + "/sub"}},
                        Case{"zarnok --com1 exec:bas", {"bash", "basename"}, false}}) {
    const std::set<std::string> got = Complete(c.line);
    for (const std::string& r : c.replies) EXPECT_TRUE(got.count(r)) << c.line << " ->" << Listed(got);
    if (c.only) {
      EXPECT_EQ(got, c.replies) << c.line << " ->" << Listed(got);
    }
  }
}

}  // namespace
}  // namespace zarnok::e2e
