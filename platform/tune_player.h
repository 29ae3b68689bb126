// The music language of the console's play operation, as the PC's BASIC had it:
//   A-G        a note of the current octave; "#" or "+" after it sharpens it, "-" flattens it;
//              a number after it (1-64) is its own length; each "." makes it half as long again
//   N n        note number n (1-84, N37 middle C); N0 is a rest of the current length
//   O n        octave 0-6 (each from C to B; octave 3 starts at middle C; default 4);
//              ">" and "<" go one octave up and down
//   L n        length of the following notes: 1/n of a whole note (1-64; default 4)
//   T n        tempo, quarter notes a minute (32-255; default 120)
//   P n        a pause of length n (1-64), dots as for notes
//   MF MB      play in the foreground (the player waits until the music has ended; default) or
//              in the background (the notes are queued and the player returns)
//   MN ML MS   normal style (each note sounds 7/8 of its length and rests the rest), legato
//              (all of it), staccato (3/4)
//   X s;       the embedded string s, up to the next ";", played in its place
// Equal temperament with A of octave 3 (N46) at 440 Hz. Lower case reads as upper case; spaces,
// semicolons and anything else outside the language are skipped; a number outside its range is
// taken to the nearest value in it, and a command without its number is skipped. The octave,
// length, tempo, style and play mode carry over from one tune to the next.
#pragma once

#include <functional>
#include <string_view>

#include "platform/clock.h"

namespace zarnok {

struct TuneSettings {
  enum class Style { Normal, Legato, Staccato };
  int octave = 4;
  int length = 4;
  int tempo = 120;
  Style style = Style::Normal;
  bool foreground = true;
};

// One thing the tune asks for, in order.
struct TuneStep {
  enum class Kind {
    Note,        // `hz` sounds for `sounding`, then silence for `silent` (the note's style)
    Rest,        // silence for `silent` (P, N0)
    Foreground,  // MF: from here on the player waits for the music
    Background,  // MB: from here on it does not
  };
  Kind kind;
  double hz = 0;
  Nanos sounding = 0;
  Nanos silent = 0;
};

// The longest note or pause a tune can ask for (dots on a slow whole note reach it quickly).
inline constexpr Nanos kLongestTuneStep = 30 * kNanosPerSecond;

// Reads `tune`, handing each step to `step` in order, until the tune ends or `step` returns
// false. `settings` is read and changed as the tune goes (a mode step is handed over before
// the mode changes).
void ReadTune(std::string_view tune, TuneSettings& settings, const std::function<bool(const TuneStep&)>& step);

// The frequency of note number 1-84 (N37 middle C, N46 440 Hz).
double NoteFrequency(int note);

}  // namespace zarnok
