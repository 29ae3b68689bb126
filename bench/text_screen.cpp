// The screen model and the frame renderer alone: received text written into a TextScreen in
// the terminal loop's 255-byte chunks (text lines ending in CR, as the loop passes them on with
// the line feeds taken out, and random bytes), and frames rendered for a terminal from a
// screen that scrolls a line per frame or changes completely (colours and all).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/host/frame_renderer.h"
#include "platform/host/host_console_terminfo.h"
#include "platform/text_screen.h"

namespace zarnok {
namespace {

constexpr std::size_t kChunk = 255;
constexpr std::size_t kBlock = 1 << 20;

std::string TextBlock() {
  static const char* const kWords[] = {"the", "modem", "line", "CONNECT", "2400", "board", "files", "message",
                                       "reply", "a", "of", "to", "and", "is", "it", "you", "that", "[Y/N]?",
                                       "--More--", "download", "XMODEM", "area", "new", "mail", "menu"};
  std::mt19937 rng(7);
  std::string out;
  while (out.size() < kBlock) {
    const std::size_t target = rng() % 80;
    std::string line;
    while (line.size() < target) line += std::string(line.empty() ? "" : " ") + kWords[rng() % std::size(kWords)];
    line.resize(std::min(line.size(), target));
    out += line + "\r";
  }
  return out;
}

std::string RandomBlock() {
  std::mt19937 rng(9);
  std::string out(kBlock, ' ');
  for (char& c : out) c = static_cast<char>(rng() & 0xFF);
  return out;
}

void WriteInChunks(benchmark::State& state, const std::string& block, bool glyphs) {
  TextScreen screen;
  for (auto _ : state) {
    for (std::size_t i = 0; i < block.size(); i += kChunk) {
      const std::string_view chunk = std::string_view(block).substr(i, kChunk);
      if (glyphs) {
        screen.writeGlyphs(chunk);
      } else {
        screen.write(chunk);
      }
    }
    benchmark::DoNotOptimize(screen.version());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

void BM_WriteTextLines(benchmark::State& state) { WriteInChunks(state, TextBlock(), false); }
void BM_WriteRandomBytes(benchmark::State& state) { WriteInChunks(state, RandomBlock(), false); }
void BM_WriteGlyphs(benchmark::State& state) { WriteInChunks(state, RandomBlock(), true); }
BENCHMARK(BM_WriteTextLines);
BENCHMARK(BM_WriteRandomBytes);
BENCHMARK(BM_WriteGlyphs);

FrameRenderer::Glyphs Utf8Glyphs() {
  FrameRenderer::Glyphs g;
  for (int c = 0; c < 256; ++c) g[static_cast<std::size_t>(c)] = Cp437ToUtf8(std::string(1, static_cast<char>(c)));
  return g;
}

// A frame after one more line of text scrolled in (what a flood looks like at 60 frames a
// second), or after every cell changed in text and colour.
void RenderFrames(benchmark::State& state, bool whole_screen) {
  TextScreen screen;
  FrameRenderer renderer(LoadTerminalCaps("xterm-256color"), Utf8Glyphs(), 25, 80);
  const std::string text = TextBlock();
  std::size_t at = 0;
  std::size_t bytes = 0;
  std::mt19937 rng(3);
  for (auto _ : state) {
    state.PauseTiming();
    if (whole_screen) {
      for (int r = 1; r <= 25; ++r) {
        screen.locate(r, 1);
        for (int c = 0; c < 80; c += 10) {
          screen.setColors(static_cast<int>(rng() % 32), static_cast<int>(rng() % 8));
          screen.writeGlyphs(std::string_view(text).substr((at + static_cast<std::size_t>(r * 80 + c)) % (text.size() - 10), 10));
        }
      }
      at += 7;
    } else {
      const std::size_t end = text.find('\r', at);
      screen.write(std::string_view(text).substr(at, end + 1 - at));
      at = end + 1 < text.size() ? end + 1 : 0;
    }
    state.ResumeTiming();
    bytes += renderer.render(screen).size();
  }
  state.counters["frame_bytes"] = benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
}

void BM_RenderScrolledFrame(benchmark::State& state) { RenderFrames(state, false); }
void BM_RenderWholeColourFrame(benchmark::State& state) { RenderFrames(state, true); }
BENCHMARK(BM_RenderScrolledFrame);
BENCHMARK(BM_RenderWholeColourFrame);

}  // namespace
}  // namespace zarnok
