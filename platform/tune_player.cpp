#include "platform/tune_player.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace zarnok {

namespace {

constexpr int kLowestNote = 1;
constexpr int kHighestNote = 84;
constexpr int kMiddleA = 46;  // A of octave 3
constexpr int kMaxOctave = 6;
// An embedded string inside an embedded string ... is played this deep at most.
constexpr int kMaxEmbedding = 8;
// Semitones above C of the notes A to G.
constexpr std::array<int, 7> kSemitone = {9, 11, 0, 2, 4, 5, 7};

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class TuneReader {
 public:
  TuneReader(TuneSettings& settings, const std::function<bool(const TuneStep&)>& step)
      : s_(settings), step_(step) {}

  // False once a step has asked to stop.
  bool read(std::string_view text, int depth) {
    text_ = text;
    pos_ = 0;
    while (pos_ < text_.size()) {
      const char c = Upper(text_[pos_++]);
      if (!command(c, depth)) return false;
    }
    return true;
  }

 private:
  bool command(char c, int depth) {
    if (c >= 'A' && c <= 'G') return note(c);
    switch (c) {
      case 'N': {
        const auto n = number(0, kHighestNote);
        if (!n) return true;
        const double whole = dotted(noteLength(s_.length));
        return *n == 0 ? rest(whole) : sound(*n, whole);
      }
      case 'O':
        if (const auto n = number(0, kMaxOctave)) s_.octave = *n;
        return true;
      case '>':
        s_.octave = std::min(s_.octave + 1, kMaxOctave);
        return true;
      case '<':
        s_.octave = std::max(s_.octave - 1, 0);
        return true;
      case 'L':
        if (const auto n = number(1, 64)) s_.length = *n;
        return true;
      case 'T':
        if (const auto n = number(32, 255)) s_.tempo = *n;
        return true;
      case 'P': {
        const auto n = number(1, 64);
        if (!n) return true;
        return rest(dotted(noteLength(*n)));
      }
      case 'M': return mode();
      case 'X': return embedded(depth);
      default: return true;  // spaces, semicolons and the like
    }
  }

  bool note(char letter) {
    int n = s_.octave * 12 + kSemitone[static_cast<std::size_t>(letter - 'A')] + 1;
    if (pos_ < text_.size()) {
      const char mark = text_[pos_];
      if (mark == '#' || mark == '+') {
        ++n;
        ++pos_;
      } else if (mark == '-') {
        --n;
        ++pos_;
      }
    }
    const int length = number(1, 64).value_or(s_.length);
    return sound(std::clamp(n, kLowestNote, kHighestNote), dotted(noteLength(length)));
  }

  bool mode() {
    if (pos_ >= text_.size()) return true;
    TuneStep step{TuneStep::Kind::Foreground};
    switch (Upper(text_[pos_])) {
      case 'F': break;
      case 'B': step.kind = TuneStep::Kind::Background; break;
      case 'N': s_.style = TuneSettings::Style::Normal; ++pos_; return true;
      case 'L': s_.style = TuneSettings::Style::Legato; ++pos_; return true;
      case 'S': s_.style = TuneSettings::Style::Staccato; ++pos_; return true;
      default: return true;  // an M on its own is skipped
    }
    ++pos_;
    if (!step_(step)) return false;
    s_.foreground = step.kind == TuneStep::Kind::Foreground;
    return true;
  }

  bool embedded(int depth) {
    const std::size_t end = std::min(text_.find(';', pos_), text_.size());
    const std::string_view inner = text_.substr(pos_, end - pos_);
    const std::string_view outer = text_;
    const std::size_t resume = std::min(end + 1, text_.size());
    bool go_on = true;
    if (depth < kMaxEmbedding) go_on = read(inner, depth + 1);
    text_ = outer;
    pos_ = resume;
    return go_on;
  }

  // The number at the reading position ("=" in front of it allowed), taken into [lo, hi];
  // nothing when there is none.
  std::optional<int> number(int lo, int hi) {
    std::size_t at = pos_;
    while (at < text_.size() && (text_[at] == ' ' || text_[at] == '=')) ++at;
    if (at >= text_.size() || !IsDigit(text_[at])) return std::nullopt;
    long value = 0;
    for (; at < text_.size() && IsDigit(text_[at]); ++at) value = std::min(value * 10 + (text_[at] - '0'), 1'000'000L);
    pos_ = at;
    return static_cast<int>(std::clamp<long>(value, lo, hi));
  }

  // Ticks of a note of 1/length of a whole note at the current tempo.
  double noteLength(int length) const { return kTicksPerSecond * 240.0 / (s_.tempo * static_cast<double>(length)); }

  // The length with the dots that follow it, each making it half as long again.
  double dotted(double ticks) {
    const double longest = kTicksPerSecond * static_cast<double>(kLongestTuneStep) / kNanosPerSecond;
    while (pos_ < text_.size() && text_[pos_] == '.') {
      ticks = std::min(ticks * 1.5, longest);
      ++pos_;
    }
    return std::min(ticks, longest);
  }

  bool sound(int note, double ticks) {
    double part = 7.0 / 8.0;
    if (s_.style == TuneSettings::Style::Legato) part = 1.0;
    if (s_.style == TuneSettings::Style::Staccato) part = 3.0 / 4.0;
    const Nanos whole = TicksToNanos(ticks);
    const Nanos sounding = TicksToNanos(ticks * part);
    return step_({TuneStep::Kind::Note, NoteFrequency(note), sounding, whole - sounding});
  }

  bool rest(double ticks) { return step_({TuneStep::Kind::Rest, 0, 0, TicksToNanos(ticks)}); }

  TuneSettings& s_;
  const std::function<bool(const TuneStep&)>& step_;
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

double NoteFrequency(int note) { return 440.0 * std::exp2((note - kMiddleA) / 12.0); }

void ReadTune(std::string_view tune, TuneSettings& settings, const std::function<bool(const TuneStep&)>& step) {
  TuneReader(settings, step).read(tune, 0);
}

}  // namespace zarnok
