#include "platform/host/host_console_terminfo.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>
// Names of our own that term.h takes for its capability macros.
#undef clear_screen
#undef bell

#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace zarnok {

namespace {

// Drops the "$<n>" padding marks, which only tputs understands.
std::string WithoutPadding(const char* s) {
  std::string out;
  for (const char* p = s; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = p + 2;
      while (*end != '\0' && *end != '>') ++end;
      if (*end == '>') {
        p = end;
        continue;
      }
    }
    out.push_back(*p);
  }
  return out;
}

bool Present(const char* s) { return s != nullptr && s != reinterpret_cast<const char*>(-1); }

std::string String(const char* name) {
  const char* s = tigetstr(name);
  return Present(s) ? WithoutPadding(s) : std::string();
}

// A parameterised capability with one or two numbers ("" when the terminal lacks it).
std::string WithNumbers(const char* name, int a, int b = 0) {
  const char* s = tigetstr(name);
  if (!Present(s)) return {};
  const char* filled = tiparm(s, a, b);
  return filled != nullptr ? WithoutPadding(filled) : std::string();
}

// Deletes the terminfo entry it was given on the way out, however that happens.
struct LoadedEntry {
  TERMINAL* entry;
  ~LoadedEntry() { del_curterm(entry); }
};

}  // namespace

TerminalCaps LoadTerminalCaps(const char* term) {
  const char* name = term != nullptr ? term : std::getenv("TERM");
  const std::string shown = name != nullptr ? name : "";
  int status = 0;
  // The descriptor is only used for the window size, which we ask for ourselves.
  if (setupterm(name, -1, &status) != OK || cur_term == nullptr)
    throw std::runtime_error("zarnok does not know this terminal type (TERM=" + shown + ")");
  const LoadedEntry loaded{cur_term};

  TerminalCaps caps;
  if (!Present(tigetstr("cup")))
    throw std::runtime_error("zarnok cannot draw on this terminal type (TERM=" + shown +
                             "): it cannot move its cursor");
  caps.cursor_to.resize(TextScreen::kRows * TextScreen::kCols);
  // tiparm needs only the capability's text, not the entry, which goes away below.
  caps.cursor_format = [cup = std::string(tigetstr("cup"))](int row, int col) {
    const char* filled = tiparm(cup.c_str(), row - 1, col - 1);
    return filled != nullptr ? WithoutPadding(filled) : std::string();
  };
  const std::pair<std::string TerminalCaps::*, const char*> strings[] = {
      {&TerminalCaps::enter_screen, "smcup"}, {&TerminalCaps::leave_screen, "rmcup"},
      {&TerminalCaps::clear_screen, "clear"}, {&TerminalCaps::hide_cursor, "civis"},
      {&TerminalCaps::show_cursor, "cnorm"},  {&TerminalCaps::reset, "sgr0"},
      {&TerminalCaps::bold, "bold"},          {&TerminalCaps::blink, "blink"},
      {&TerminalCaps::reverse, "rev"},        {&TerminalCaps::bell, "bel"},
      {&TerminalCaps::margins_off, "rmam"},   {&TerminalCaps::margins_on, "smam"},
  };
  for (const auto& [field, name] : strings) caps.*field = String(name);
  caps.auto_margins = tigetflag("am") > 0;
  caps.newline_glitch = tigetflag("xenl") > 0;

  const int colours = tigetnum("colors");
  const bool can_colour = Present(tigetstr("setaf")) && Present(tigetstr("setab"));
  caps.colours = !can_colour ? 0 : colours >= 16 ? 16 : colours >= 8 ? 8 : 0;
  for (int c = 0; c < caps.colours; ++c) caps.foreground[static_cast<std::size_t>(c)] = WithNumbers("setaf", c);
  for (int c = 0; c < caps.colours; ++c) caps.background[static_cast<std::size_t>(c)] = WithNumbers("setab", c);
  return caps;
}

}  // namespace zarnok
