#include "dialing/call_timer.h"

#include <algorithm>
#include <string>

#include "core/base/console_text.h"
#include "core/base/error_places.h"

namespace zarnok {

namespace {

constexpr int kMinutesPerDay = 1440;
constexpr int kBoxColumn = 39;

// Hours x 60 + minutes of an "HH:MM:SS" text.
int MinuteOfDay(std::string_view time) {
  return WholeNumber(time.substr(0, 2)) * 60 + WholeNumber(time.size() > 3 ? time.substr(3, 2) : "");
}

// Text written at the cursor on row 2 that stops at column 80 instead of running on into row 3.
void WriteOnRow(Program& p, std::string_view text) {
  const int room = TextScreen::kCols + 1 - p.pf.screen.col();
  Print(p, text.substr(0, static_cast<std::size_t>(std::max(0, room))));
}

}  // namespace

int MinutesSince(std::string_view connect_time, std::string_view now) {
  if (connect_time == "--") return 0;
  int minutes = MinuteOfDay(now) - MinuteOfDay(connect_time);
  if (minutes < 0) minutes += kMinutesPerDay;
  return minutes;
}

void ShowElapsedTime(Program& p) {
  auto& screen = p.pf.screen;
  PlaceScope place(Place::ElapsedTime);
  const int minutes = MinutesSince(p.st.ConnectTime, p.pf.clock.timeOfDay());
  screen.locate(1, kBoxColumn);
  Print(p, BoxBorder('\xD5', '\xCD', '\xB8'));
  screen.locate(2, kBoxColumn);
  Print(p, std::string(1, kBoxBar) + "  Elapsed time this call = ");
  SetAlertColors(p);
  WriteOnRow(p, NumberText(minutes) + " min     ");
  SetNormalColors(p);
  screen.locate(2, 78);
  Print(p, std::string(1, kBoxBar));
  screen.locate(3, kBoxColumn);
  Print(p, BoxBorder('\xC0', '\xCD', '\xD9'));
  RestoreCursor(p);
}

}  // namespace zarnok
