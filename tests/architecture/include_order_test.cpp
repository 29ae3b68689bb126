// The program's folders are layers, and every #include points down them:
//
//   core/                                     main, start-up, terminal loop, command keys
//   core/display  transfer  config  dialing   each on the base and the platform only
//   core/base                                 what every part stands on
//   platform/host  platform/sim               the machine and its simulation
//   platform/modem                            the built-in modem behind the serial port
//   platform                                  interfaces and the models both sides share
//
// Folders of one row never include each other. Above platform/, code sees only platform's top:
// the entry point alone builds the host platform, and nothing the program ships sees the
// simulation.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnok {
namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;
  int rank;  // a folder may include folders of a lower rank
};

constexpr std::array<Layer, 10> kLayers = {{
    {"platform", 0},
    {"platform/modem", 1},
    {"platform/host", 2},
    {"platform/sim", 2},
    {"core/base", 3},
    {"core/display", 4},
    {"transfer", 4},
    {"config", 4},
    {"dialing", 4},
    {"core", 5},
}};

constexpr int kProgramRank = 3;  // core/base and above

// The deepest layer folder a path lies in.
std::optional<Layer> LayerOf(std::string_view path) {
  std::optional<Layer> best;
  for (const Layer& l : kLayers) {
    const bool inside = path.size() > l.folder.size() && path.substr(0, l.folder.size()) == l.folder &&
                        path[l.folder.size()] == '/';
    if (inside && (!best || l.folder.size() > best->folder.size())) best = l;
  }
  return best;
}

// Whether the file at `from` may include `to` (both from the top of the source tree).
bool MayInclude(std::string_view from, std::string_view to) {
  const std::optional<Layer> a = LayerOf(from);
  const std::optional<Layer> b = LayerOf(to);
  if (!a || !b) return false;
  if (a->folder == b->folder) return true;
  if (a->rank >= kProgramRank && b->rank > 0 && b->rank < kProgramRank) {
    return from == "core/main.cpp" && b->folder == "platform/host";
  }
  return b->rank < a->rank;
}

struct Include {
  std::string from;  // the including file
  std::string to;    // what it names
};

// The name in a line `#include "name"`, or "" for any other line. (A hand-made reader: GCC 12
// warns falsely inside std::regex under the sanitizers.)
std::string QuotedInclude(const std::string& line) {
  std::size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos || line[i] != '#') return "";
  i = line.find_first_not_of(" \t", i + 1);
  if (i == std::string::npos || line.compare(i, 7, "include") != 0) return "";
  i = line.find_first_not_of(" \t", i + 7);
  if (i == std::string::npos || line[i] != '"') return "";
  const std::size_t end = line.find('"', i + 1);
  return end == std::string::npos ? "" : line.substr(i + 1, end - i - 1);
}

// Every #include "..." of the program's sources.
std::vector<Include> ProgramIncludes() {
  const fs::path root(ZARNOK_SOURCE_DIR);
  std::vector<Include> found;
  for (const char* top : {"core", "transfer", "config", "dialing", "platform"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      const std::string from = fs::relative(entry.path(), root).generic_string();
      std::ifstream in(entry.path());
      for (std::string line; std::getline(in, line);) {
        const std::string to = QuotedInclude(line);
        if (!to.empty()) found.push_back({from, to});
      }
    }
  }
  return found;
}

TEST(IncludeOrderTest, TheRuleItselfAsATableOfEdges) {
  struct Case {
    std::string_view from, to;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"core/base/status_line.cpp", "core/base/console_text.h", true},
      {"core/base/program.h", "platform/platform.h", true},
      {"transfer/capture.cpp", "core/base/error_trap.h", true},
      {"transfer/capture.cpp", "platform/channels.h", true},
      {"core/terminal_loop.cpp", "transfer/transmit.h", true},
      {"core/command_keys.cpp", "dialing/redial.h", true},
      {"core/terminal_loop.cpp", "core/display/display_mode.h", true},
      {"platform/host/modem_host_network.cpp", "platform/modem/modem.h", true},
      {"platform/sim/sim_network.h", "platform/modem/modem_link.h", true},
      {"core/main.cpp", "platform/host/host_platform.h", true},
      // up the order
      {"core/base/status_line.cpp", "core/terminal_loop.h", false},
      {"platform/channels.cpp", "core/base/program.h", false},
      {"transfer/transmit.cpp", "core/command_keys.h", false},
      {"core/base/capture_channel.cpp", "transfer/xmodem.h", false},
      {"platform/serial_port.cpp", "platform/host/serial_host_lines.h", false},
      {"platform/modem/modem.cpp", "platform/sim/sim_network.h", false},
      // sideways
      {"dialing/dialing.cpp", "config/defaults.h", false},
      {"config/key_directory.cpp", "transfer/capture.h", false},
      {"core/display/ibm3101.cpp", "transfer/capture.h", false},
      {"platform/host/host_platform.cpp", "platform/sim/sim_line.h", false},
      // the machine's sides, from the program
      {"core/terminal_loop.cpp", "platform/host/host_console.h", false},
      {"core/startup.cpp", "platform/sim/sim_platform.h", false},
      {"transfer/capture.cpp", "platform/sim/sim_line.h", false},
      {"dialing/dialing.cpp", "platform/modem/modem.h", false},
      // outside the program's folders
      {"core/base/program.h", "support/program_test.h", false},
      {"core/startup.cpp", "fuzz/fuzz_folder.h", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeOrderTest, EveryIncludeOfTheProgramPointsDownTheLayers) {
  const std::vector<Include> includes = ProgramIncludes();
  ASSERT_GT(includes.size(), 300u) << "the sources were not found under " << ZARNOK_SOURCE_DIR;
  for (const Include& i : includes) EXPECT_TRUE(MayInclude(i.from, i.to)) << i.from << " -> " << i.to;
}

TEST(IncludeOrderTest, EveryIncludedProgramFileExists) {
  const fs::path root(ZARNOK_SOURCE_DIR);
  for (const Include& i : ProgramIncludes()) {
    if (!LayerOf(i.to)) continue;
    EXPECT_TRUE(fs::exists(root / i.to)) << i.from << " -> " << i.to;
  }
}

}  // namespace
}  // namespace zarnok
