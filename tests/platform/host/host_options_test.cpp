// The command line.
#include "platform/host/host_options.h"
#include "platform/host/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zarnok {
namespace {

TEST(CommandLineTest, DefaultsAreTheModemAndNone) {
  const CommandLineResult r = ParseCommandLine({});
  EXPECT_EQ(r.action, CommandLineAction::Run);
  EXPECT_EQ(r.options.com1, "modem");
  EXPECT_EQ(r.options.com2, "none");
  EXPECT_EQ(r.options.lpt1, "");
}

TEST(CommandLineTest, TakesEveryOption) {
  const std::string dir = std::filesystem::temp_directory_path().string();
  const CommandLineResult r = ParseCommandLine(
      {"--com1", "/dev/ttyS0", "--com2=tcp:localhost:23", "--lpt1", "|lpr -P office", "--drive", "b=" + dir,
       "--log", dir + "/zarnok.log", "--sound", "wav:" + dir + "/music.wav", "--ansi",
       "--no-auto-zmodem"});
  ASSERT_EQ(r.action, CommandLineAction::Run) << r.message;
  EXPECT_EQ(r.options.com1, "/dev/ttyS0");
  EXPECT_EQ(r.options.com2, "tcp:localhost:23");
  EXPECT_EQ(r.options.lpt1, "|lpr -P office");
  EXPECT_EQ(r.options.drives.folderFor('B'), std::filesystem::absolute(dir));
  EXPECT_EQ(r.options.log, dir + "/zarnok.log");
  EXPECT_EQ(r.options.display, DisplayChoice::Ansi);
  EXPECT_FALSE(r.options.autoZmodem);
  EXPECT_TRUE(ParseCommandLine({}).options.autoZmodem);
  EXPECT_EQ(r.options.sound, "wav:" + dir + "/music.wav");
  for (const std::string mode : {"alsa", "alsa:hw:1,0", "bell", "none"})
    EXPECT_EQ(ParseCommandLine({"--sound=" + mode}).options.sound, mode);
  EXPECT_EQ(ParseCommandLine({"--lpt1", "printout.txt"}).options.lpt1, "printout.txt");  // the current folder
}

// Without --ansi or --pcjr the line decides; with them the last one counts.
TEST(CommandLineTest, TheDisplayModeIsTheLinesUnlessChosen) {
  struct Case {
    std::vector<std::string> args;
    DisplayChoice display;
  };
  const Case cases[] = {
      {{}, DisplayChoice::ByLine},
      {{"--com1", "modem"}, DisplayChoice::ByLine},  // the same as the default line
      {{"--com1", "loopback", "--com2", "modem"}, DisplayChoice::ByLine},
      {{"--ansi"}, DisplayChoice::Ansi},
      {{"--pcjr"}, DisplayChoice::PcJr},
      {{"--pcjr", "--com1", "modem"}, DisplayChoice::PcJr},
      {{"--ansi", "--pcjr"}, DisplayChoice::PcJr},
      {{"--pcjr", "--ansi"}, DisplayChoice::Ansi},
  };
  for (const Case& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    ASSERT_EQ(r.action, CommandLineAction::Run) << r.message;
    EXPECT_EQ(r.options.display, c.display) << ::testing::PrintToString(c.args);
  }
  EXPECT_EQ(ParseCommandLine({"--pcjr=yes"}).message, "--pcjr takes no value");
}

TEST(CommandLineTest, TheModemsPhonebookAndPace) {
  const std::filesystem::path book = std::filesystem::temp_directory_path() / "zarnok-options-test.pbk";
  std::ofstream(book) << "5551234 bbs.example.org\n";
  const CommandLineResult r = ParseCommandLine({"--phonebook", book.string(), "--modem-pace"});
  ASSERT_EQ(r.action, CommandLineAction::Run) << r.message;
  EXPECT_EQ(r.options.modem.phonebook, book.string());
  EXPECT_TRUE(r.options.modem.pace);
  const CommandLineResult plain = ParseCommandLine({"--com2", "modem"});
  EXPECT_EQ(plain.options.modem.phonebook, "");
  EXPECT_FALSE(plain.options.modem.pace);
  EXPECT_EQ(plain.options.com2, "modem");
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--phonebook"}, {"--phonebook", "/no/such/phonebook.pbk"}, {"--phonebook", "/tmp"}, {"--modem-pace=yes"}}) {
    const CommandLineResult bad = ParseCommandLine(args);
    EXPECT_EQ(bad.action, CommandLineAction::Error) << args.back();
    EXPECT_FALSE(bad.message.empty());
  }
  // The message says what is wrong with a path that is there.
  const struct {
    std::string path;
    std::string says;
  } reasons[] = {
      {"/no/such/phonebook.pbk", "--phonebook /no/such/phonebook.pbk: no such file"},
      {"/dev/zero", "--phonebook /dev/zero: is a device or a pipe, not a file"},
      {"/tmp", "--phonebook /tmp: is a folder, not a file"},
      {book.string() + "/inside", "--phonebook " + book.string() + "/inside: Not a directory"},
  };
  for (const auto& r : reasons) EXPECT_EQ(ParseCommandLine({"--phonebook", r.path}).message, r.says);
  std::filesystem::remove(book);
}

// The Esc delay: --esc-delay, else ESCDELAY (as ncurses reads it), else 35 ms.
TEST(CommandLineTest, TheEscDelayComesFromTheOptionTheEnvironmentOrTheDefault) {
  const struct {
    std::vector<std::string> args;
    const char* escdelay;
    Nanos delay;
  } cases[] = {
      {{}, nullptr, KeyDecoder::kEscTimeout},
      {{}, "500", 500'000'000},
      {{}, "0", 0},
      {{}, "soon", KeyDecoder::kEscTimeout},  // not a number: passed over
      {{}, "-5", KeyDecoder::kEscTimeout},
      {{"--esc-delay", "250"}, nullptr, 250'000'000},
      {{"--esc-delay=1000"}, "500", 1'000'000'000},  // the option wins
  };
  for (const auto& c : cases) {
    const CommandLineResult r = ParseCommandLine(c.args);
    ASSERT_EQ(r.action, CommandLineAction::Run) << r.message;
    EXPECT_EQ(EscDelayFor(r.options, c.escdelay), c.delay) << (c.escdelay ? c.escdelay : "(unset)");
  }
  for (const char* bad : {"", "x", "-1", "10001", "1.5"}) {
    const CommandLineResult r = ParseCommandLine({"--esc-delay", bad});
    EXPECT_EQ(r.action, CommandLineAction::Error) << bad;
    EXPECT_EQ(r.message, "--esc-delay needs a number of milliseconds from 0 to 10000") << bad;
  }
}

TEST(CommandLineTest, MistakesAreErrorsWithAMessage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--bogus"}, {"--com1"}, {"--com1", "serial-thing"}, {"--drive", "B"}, {"--drive", "1=/tmp"},
           {"--drive", "B=/no/such/folder/anywhere"}, {"--lpt1", "|"}, {"--lpt1", "/no/such/folder/printout.txt"},
           {"--lpt1", "/tmp"}, {"--log", "/no/such/folder/zarnok.log"}, {"--log"}, {"extra"},
           {"--sound"}, {"--sound", "loud"}, {"--sound", "wav:"}, {"--sound", "alsa:"},
           {"--sound", "wav:/no/such/folder/music.wav"}, {"--sound", "wav:/tmp"}, {"--ansi=yes"},
           {"--no-auto-zmodem=1"}}) {
    const CommandLineResult r = ParseCommandLine(args);
    EXPECT_EQ(r.action, CommandLineAction::Error) << args[0];
    EXPECT_FALSE(r.message.empty());
  }
}

TEST(CommandLineTest, HelpListsTheOptionsAndTheKeys) {
  const CommandLineResult r = ParseCommandLine({"--help"});
  ASSERT_EQ(r.action, CommandLineAction::Help);
  for (const char* word : {"--com1", "--com2", "--lpt1", "--drive", "--ansi", "--pcjr", "--version", "pty:LINK", "exec:COMMAND",
                           "tcp:HOST:PORT", "loopback", "Ctrl-PgUp", "Alt", "--sound", "alsa:DEVICE", "wav:PATH"}) {
    EXPECT_NE(r.message.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(ParseCommandLine({"--version"}).action, CommandLineAction::Version);
}

TEST(CommandLineTest, VersionIsTheOneTheScreensShow) {
  EXPECT_EQ(ParseCommandLine({"--version"}).message, "zarnok 1.1C\n");
}

// Every line fits 80 columns, and what to press starts in one column, clear of the PC key.
TEST(CommandLineTest, KeyTableKeepsItsColumns) {
  const std::string help = ParseCommandLine({"--help"}).message;
  std::istringstream all(help);
  for (std::string line; std::getline(all, line);) EXPECT_LE(line.size(), 80u) << line;
  std::istringstream lines(help.substr(help.find("Keys (PC key")));
  std::string line;
  std::getline(lines, line);
  std::size_t column = 0;
  int rows = 0;
  while (std::getline(lines, line)) {
    ++rows;
    EXPECT_LE(line.size(), 80u) << line;
    std::size_t host = line.find_first_not_of(' ');
    if (host == 2) {  // a PC key, then two spaces or more before what to press
      const std::size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) {  // a long PC key on a line of its own
        const auto keys = HostKeyHelp();
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const KeyHelpLine& k) { return line == "  " + k.pc_key; }))
            << line;
        continue;
      }
      host = line.find_first_not_of(' ', gap);
    }
    if (column == 0) column = host;
    EXPECT_EQ(host, column) << line;
  }
  EXPECT_GT(rows, 15);
}

}  // namespace
}  // namespace zarnok
