/*
 * Sets a damaged data file aside and leaves a note in the shared state for ShowDamagedFileNote to
 * print and clear. There is one note, so a second damaged file replaces one not yet shown.
 */
#include "core/base/damaged_files.h"

#include <string>

#include "core/base/console_text.h"

namespace zarnok {

namespace {
constexpr std::string_view kKeptSuffix = ".damaged";
}  // namespace

bool KeepDamagedFile(Program& p, std::string_view name) {
  const std::string kept = p.pf.channels.keepAside(name, kKeptSuffix);
  if (kept.empty()) return false;
  p.st.DamagedFileNote = "*** " + std::string(name) + " was damaged; it is kept as " + kept;
  return true;
}

bool KeepDamagedRecords(Program& p, int channel, std::string_view name, int record_length) {
  auto& ch = p.pf.channels;
  if (ch.length(channel) == 0) return false;  // new: nothing was lost
  // KeepDamagedFile needs the file closed. The channel is opened again whether or not anything was
  // kept.
  ch.close(channel);
  const bool kept = KeepDamagedFile(p, name);
  ch.openDataRandom(channel, name, record_length);
  return kept;
}

void ShowDamagedFileNote(Program& p) {
  if (p.st.DamagedFileNote.empty()) return;
  EndOpenLine(p);
  PrintLine(p, p.st.DamagedFileNote);
  p.st.DamagedFileNote.clear();
}

}  // namespace zarnok
