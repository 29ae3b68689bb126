// The ANSI display against a reference terminal, tmux, rather than against our own reading of
// the sequences: what vim, less, nano, top and nethack sent to a terminal of type "ansi" (and
// vim and less to a "vt100", for the scrolling region and reverse index), recorded once into
// tests/e2e/reference/*.rec by record_programs.py there, is fed to a tmux pane of 80x24 and to
// the display, and after every step the text of every cell and the cursor must be the same.
// A tour of the sequences no recorded program sends does the same.
//
// Where the two differ, the test says so by name and feeds tmux what shows the same thing:
// - tmux wraps late (as terminfo's xenl) where "ansi" wraps at once after column 80: tmux gets
//   the wrap at once (TmuxReference::feedWrappingAtOnce);
// - tmux 3.3a lacks ESC[n I (forward tab): tmux gets n tab characters, which is what it means;
// - by design the display shows the PC's glyphs for the control codes that act on nothing (as
//   DOS did, for boards' pictures) and under SGR 11 for bell and tab too, where tmux ignores
//   them: tmux gets the glyphs' own characters;
// - by design, outside a scrolling region insert and delete line do nothing (as on a VT100 and
//   in xterm), where tmux moves the rows below: tmux does not get them there.
// Underline (SGR 4) cannot show on the PC's colour screen; the text is the same.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/display/ansi_display.h"
#include "reference_terminal.h"

namespace zarnok::e2e {
namespace {

const std::string kRecordings = std::string(ZARNOK_SOURCE_DIR) + "/tests/e2e/reference";

class NoOutlet : public DisplayOutlet {
 public:
  void reply(std::string_view) override {}
  void playTune(std::string_view) override {}
  std::string readLine() override { return {}; }
};

// The display as the terminal loop drives it: chunks of at most 255 bytes.
struct Display {
  void feed(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 255) AnsiDisplayChunk(st, screen, out, bytes.substr(at, 255));
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> rows;
    for (int r = 1; r <= TextScreen::kScrollRows; ++r) {
      std::string text = Cp437ToUtf8(screen.rowText(r));
      text.erase(text.find_last_not_of(' ') + 1);
      rows.push_back(text);
    }
    return rows;
  }
  std::pair<int, int> cursor() const { return {screen.row(), screen.col()}; }
  SharedState st;
  TextScreen screen;
  NoOutlet out;
};

// Both screens, rows that differ marked, for a failure's message.
std::string SideBySide(const std::vector<std::string>& tmux, const std::vector<std::string>& ours) {
  std::string text = "tmux's rows, and ours under those that differ:\n";
  for (std::size_t r = 0; r < tmux.size(); ++r) {
    const bool same = tmux[r] == ours[r];
    text += (same ? "  |" : "! |") + tmux[r] + "\n";
    if (!same) text += "  >" + ours[r] + "\n";
  }
  return text;
}

// Compares after a step; false (with the failure added) when the screens differ.
bool SameScreens(TmuxReference& tmux, const Display& display, const std::string& where, const std::string& bytes) {
  const auto want = tmux.rows();
  const auto got = display.rows();
  if (got != want) {
    ADD_FAILURE() << where << ": " << ::testing::PrintToString(bytes) << "\n" << SideBySide(want, got);
    return false;
  }
  if (display.cursor() != tmux.cursor()) {
    ADD_FAILURE() << where << ": the cursor is at " << ::testing::PrintToString(display.cursor()) << ", tmux's at "
                  << ::testing::PrintToString(tmux.cursor()) << "\n" << ::testing::PrintToString(bytes);
    return false;
  }
  return true;
}

// ESC[n I as the n tab characters it means, for tmux 3.3a, which lacks it.
std::string ForwardTabsAsTabs(const std::string& bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::size_t k = i + 2;
    if (bytes.compare(i, 2, "\x1b[") == 0) {
      while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9') ++k;
      if (k < bytes.size() && bytes[k] == 'I') {
        const int n = k == i + 2 ? 1 : std::max(1, std::stoi(bytes.substr(i + 2, k - i - 2)));
        out.append(static_cast<std::size_t>(std::min(n, TextScreen::kCols)), '\t');
        i = k;
        continue;
      }
    }
    out.push_back(bytes[i]);
  }
  return out;
}

// --- the recordings --------------------------------------------------------------------------

// Feeds a recording step by step to tmux and to the display, comparing after each.
void CompareWithTmux(const std::string& program, const Recording& rec) {
  ASSERT_FALSE(rec.steps.empty()) << "no recording of " << program;
  TempFolder dir;
  TmuxReference tmux(dir);
  ASSERT_TRUE(tmux.ready());
  Display display;
  for (const RecordedStep& step : rec.steps) {
    // The display is an "ansi" terminal, whatever the recording was made for: it wraps at once.
    // (A "vt100" program's row of 80 characters and CR LF takes two rows here, as it would on
    // any terminal that wraps at once; that is why hosts must say TERM=ansi.)
    ASSERT_TRUE(tmux.feedWrappingAtOnce(ForwardTabsAsTabs(step.bytes))) << "tmux did not take step " << step.name;
    display.feed(step.bytes);
    if (!SameScreens(tmux, display, program + ", step " + step.name, step.bytes)) return;
  }
}

const auto kPrograms = ::testing::Values("vim", "less", "nano", "top", "nethack", "vim-vt100", "less-vt100");
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) c = c == '-' ? '_' : c;
  return name;
}

class ReferenceTerminalTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceTerminalTest, EveryCellAndTheCursorMatchTmuxAfterEveryStep) {
  CompareWithTmux(GetParam(), ReadRecording(kRecordings + "/" + GetParam() + ".rec"));
}

INSTANTIATE_TEST_SUITE_P(, ReferenceTerminalTest, kPrograms, TestName);

// The same with the programs as they are installed now, recorded anew.
class ReferenceTerminalLiveTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ReferenceTerminalLiveTest, ARecordingMadeNowMatchesTmuxToo) {
  TempFolder dir;
  const std::string out = Shell("/usr/bin/python3 " + Quote(kRecordings + "/record_programs.py") + " --out " +
                                Quote(dir.path().string()) + " " + GetParam() + " 2>&1");
  if (out.find("is not installed") != std::string::npos) GTEST_SKIP() << out;
  CompareWithTmux(GetParam(), ReadRecording(dir.file(GetParam() + ".rec")));
}

INSTANTIATE_TEST_SUITE_P(, ReferenceTerminalLiveTest, kPrograms, TestName);

// --- a tour of the sequences no recorded program sends ---------------------------------------

struct TourStep {
  const char* name;
  std::string bytes;
  std::string tmux_bytes = {};       // what tmux gets instead, when it differs by name...
  const char* difference = nullptr;  // ...and why
};

std::string MarkedRows() {
  std::string bytes = "\x1b[H\x1b[2J";
  for (int r = 1; r <= TextScreen::kScrollRows; ++r)
    bytes += "\x1b[" + std::to_string(r) + ";1Hrow " + std::to_string(r) + ": abcdefghijklmnopqrstuvwxyz";
  return bytes;
}

TEST(ReferenceTerminalTourTest, EachSequenceShowsWhatTmuxShows) {
  const TourStep tour[] = {
      {"rows marked", MarkedRows()},
      {"insert characters", "\x1b[2;5H\x1b[3@\x1b[3;1H\x1b[@\x1b[4;70H\x1b[5@\x1b[5;78H\x1b[99@"},
      {"delete characters", "\x1b[6;3H\x1b[4P\x1b[7;1H\x1b[99P\x1b[8;80H\x1b[P\x1b[9;10H\x1b[0P"},
      {"erase characters", "\x1b[10;4H\x1b[5X\x1b[11;1H\x1b[X\x1b[12;75H\x1b[99X\x1b[13;9H\x1b[0X"},
      {"erase to the start of the line", "\x1b[14;6H\x1b[1K\x1b[15;80H\x1b[1K"},
      {"absolute moves", "\x1b[16;1H\x1b[20GG\x1b[18dd\x1b[99Gz\x1b[0dq\x1b[Gg\x1b[30d"},
      {"tab stops", "\x1b[3g\x1b[17;5H\x1bH\x1b[17;30H\x1bH\x1b[17;1H\tA\tB\tC\x1b[18;1H\x1b[2Ix\x1b[18;40H\x1b[Zy",
       "\x1b[3g\x1b[17;5H\x1bH\x1b[17;30H\x1bH\x1b[17;1H\tA\tB\tC\x1b[18;1H\t\tx\x1b[18;40H\x1b[Zy",
       "tmux 3.3a lacks ESC[n I: it gets n tab characters"},
      {"tab stops cleared", "\x1b[17;30H\x1b[g\x1b[17;1H\t\tD\x1b[3g\x1b[19;1H\tE\x1b[19;50H\x1b[9ZF"},
      {"insert and delete lines", "\x1b[20;1H\x1b[2L\x1b[21;1H\x1b[M\x1b[22;1H\x1b[3M\x1b[23;1H\x1b[L"},
      {"scroll up and down by n", "\x1b[2S\x1b[T\x1b[0S\x1b[0T"},
      {"a scrolling region", "\x1b[5;12r\x1b[12;1H\nline feed\x1b" "Dindex\x1b" "Enext line"},
      {"reverse index at its top", "\x1b[5;1H\x1bMreverse\x1bM\x1bM\x1b[3;1H\x1bMabove"},
      {"lines within the region", "\x1b[8;1H\x1b[2L\x1b[10;1H\x1b[3M\x1b[20;1H\x1b[L\x1b[21;1H\x1b[2M",
       "\x1b[8;1H\x1b[2L\x1b[10;1H\x1b[3M\x1b[20;1H\x1b[21;1H",
       "outside the region insert and delete line do nothing, as on a VT100; tmux moves the rows below"},
      {"scrolling within the region", "\x1b[2S\x1b[3T\x1b[99S"},
      {"up and down stop at the region", "\x1b[7;10H\x1b[9AU\x1b[9BD\x1b[20;5H\x1b[99AX\x1b[2;5H\x1b[99BY"},
      {"text wraps at the region's bottom", "\x1b[5;12r\x1b[12;75Hwrapping at the bottom"},
      {"a region of one row is refused", "\x1b[7;9H\x1b[6;6r\x1b[12;1H\nstill five to twelve"},
      {"a region past the screen ends at row 24", "\x1b[20;99r\x1b[24;1H\nscrolled\x1b[20;1H\x1bMback"},
      {"the whole screen again", "\x1b[r\x1b[24;1H\nthe end\x1b[1;1H\x1bMtop"},
      {"auto-wrap off", "\x1b[?7l\x1b[3;70Hno wrap past the edge\x1b[24;75Hnor here\x1b[?7h\x1b[4;79Hwraps"},
      {"repeat", "\x1b[6;1Hx\x1b[10b\x1b[7;76Hyz\x1b[9b"},
      {"the PC's glyphs for control codes", "\x1b[8;1H\x1b[11m\x01\x02\x03\x0e\x0f\x10\x18\x19\x1b[10m\x01"
       "\x1b[9;1H\x1b[11m\a\t\x1b[10m\a\t!",
       "\x1b[8;1H\xE2\x98\xBA\xE2\x98\xBB\xE2\x99\xA5\xE2\x99\xAB\xE2\x98\xBC\xE2\x96\xBA\xE2\x86\x91\xE2\x86\x93"
       "\xE2\x98\xBA\x1b[9;1H\xE2\x80\xA2\xE2\x97\x8B\t!",
       "by design the display shows the PC's glyphs for control codes that act on nothing (as DOS did), and "
       "under SGR 11 for bell and tab too: tmux gets those glyphs"},
      {"iCE colours and underline change no text", "\x1b[9;1H\x1b[?33h\x1b[5;44mice\x1b[0m\x1b[?33l \x1b[4munder\x1b[24m"},
      {"erase to the screen's start", "\x1b[10;10H\x1b[1J"},
  };
  TempFolder dir;
  TmuxReference tmux(dir);
  ASSERT_TRUE(tmux.ready());
  Display display;
  for (const TourStep& step : tour) {
    const std::string& for_tmux = step.difference != nullptr ? step.tmux_bytes : step.bytes;
    ASSERT_TRUE(tmux.feedWrappingAtOnce(for_tmux)) << "tmux did not take " << step.name;
    display.feed(step.bytes);
    const std::string where = std::string(step.name) + (step.difference ? std::string(" (") + step.difference + ")" : "");
    if (!SameScreens(tmux, display, where, step.bytes)) return;
  }
}

}  // namespace
}  // namespace zarnok::e2e
