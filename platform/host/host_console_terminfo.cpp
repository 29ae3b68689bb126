#include "platform/host/host_console_terminfo.h"

#include <curses.h>
#include <term.h>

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

}  // namespace

std::string TerminfoLeaveSequence() {
  std::string out;
  for (const char* cap : {"sgr0", "cnorm", "rmcup"}) {
    const char* s = tigetstr(cap);
    if (s != nullptr && s != reinterpret_cast<const char*>(-1)) out += WithoutPadding(s);
  }
  return out;
}

}  // namespace zarnok
