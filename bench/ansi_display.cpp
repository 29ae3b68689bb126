// The ANSI display alone: 1 MiB of received text in the terminal loop's 255-byte chunks through
// the ANSI display into a TextScreen: colour text lines as a board sends them (an SGR sequence
// in front of about every third word, CR LF line ends), the same lines without colours, a
// board's full-screen drawing (cursor positioning, erasing, colours, CP437 boxes), and random
// bytes. Replies and tunes go nowhere.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "core/display/ansi_display.h"

namespace zarnok {
namespace {

constexpr std::size_t kChunk = 255;
constexpr std::size_t kBlock = 1 << 20;

struct NoOutlet final : DisplayOutlet {
  void reply(std::string_view) override {}
  void playTune(std::string_view) override {}
  std::string readLine() override { return {}; }
};

std::vector<std::string> ColourSequences() {
  std::vector<std::string> seqs = {"\x1b[0m", "\x1b[1m", "\x1b[5m"};
  for (int fg = 30; fg <= 37; ++fg) {
    seqs.push_back("\x1b[" + std::to_string(fg) + "m");
    seqs.push_back("\x1b[1;" + std::to_string(fg) + "m");
    for (int bg = 40; bg <= 47; ++bg) seqs.push_back("\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m");
  }
  return seqs;
}

std::string TextLines(bool colours) {
  static const char* const kWords[] = {"the", "modem", "line", "CONNECT", "2400", "board", "files", "message",
                                       "reply", "a", "of", "to", "and", "is", "it", "you", "that", "[Y/N]?",
                                       "--More--", "download", "XMODEM", "area", "new", "mail", "menu"};
  const std::vector<std::string> seqs = ColourSequences();
  std::mt19937 rng(11);
  std::string out;
  while (out.size() < kBlock) {
    const std::size_t target = rng() % 80;
    std::string line;
    std::size_t shown = 0;
    while (shown < target) {
      if (colours && rng() % 3 == 0) line += seqs[rng() % seqs.size()];
      const std::string word = std::string(shown == 0 ? "" : " ") + kWords[rng() % std::size(kWords)];
      line += word;
      shown += word.size();
    }
    out += line + "\r\n";
  }
  return out;
}

// Screens drawn the way a board's menus are: clear, boxes placed with CUP, coloured fields,
// lines erased to their end.
std::string FullScreens() {
  std::mt19937 rng(13);
  const std::vector<std::string> seqs = ColourSequences();
  std::string out;
  while (out.size() < kBlock) {
    out += "\x1b[2J";
    for (int box = 0; box < 6; ++box) {
      const int top = 1 + static_cast<int>(rng() % 18), left = 1 + static_cast<int>(rng() % 50);
      out += seqs[rng() % seqs.size()];
      out += "\x1b[" + std::to_string(top) + ";" + std::to_string(left) + "H\xC9" + std::string(20, '\xCD') + "\xBB";
      for (int r = 1; r <= 4; ++r)
        out += "\x1b[" + std::to_string(top + r) + ";" + std::to_string(left) + "H\xBA Option " +
               std::to_string(r) + "\x1b[K\x1b[" + std::to_string(top + r) + ";" + std::to_string(left + 21) + "H\xBA";
      out += "\x1b[" + std::to_string(top + 5) + ";" + std::to_string(left) + "H\xC8" + std::string(20, '\xCD') + "\xBC";
    }
    out += "\x1b[24;1H\x1b[0;1;33mYour choice: \x1b[0m\x1b[s\x1b[6n\x1b[u";
  }
  return out;
}

std::string RandomBytes() {
  std::mt19937 rng(17);
  std::string out(kBlock, ' ');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

void ShowInChunks(benchmark::State& state, const std::string& block) {
  SharedState st;
  TextScreen screen;
  NoOutlet out;
  for (auto _ : state) {
    for (std::size_t i = 0; i < block.size(); i += kChunk)
      AnsiDisplayChunk(st, screen, out, std::string_view(block).substr(i, kChunk));
    benchmark::DoNotOptimize(screen.version());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void BM_AnsiColourLines(benchmark::State& state) { ShowInChunks(state, TextLines(true)); }
void BM_AnsiPlainLines(benchmark::State& state) { ShowInChunks(state, TextLines(false)); }
void BM_AnsiFullScreens(benchmark::State& state) { ShowInChunks(state, FullScreens()); }
void BM_AnsiRandomBytes(benchmark::State& state) { ShowInChunks(state, RandomBytes()); }

BENCHMARK(BM_AnsiColourLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsiPlainLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsiFullScreens)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsiRandomBytes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarnok
