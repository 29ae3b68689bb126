// Files the program made for others to find (the symbolic link of a `pty:LINK` line), removed
// however the program ends: their owners remove them on an ordinary exit, and a signal that
// ends the program removes them from its handler. The paths are kept in fixed storage, so the
// handler neither allocates nor takes locks.
#pragma once

#include <string>

namespace zarnok {

// Removes `link` at a signal, provided it still points at `target` (so a link someone else has
// put there since is left alone). Returns false when the storage is full or a path is too long.
bool RemoveLinkAtSignal(const std::string& link, const std::string& target);
// The owner has removed the link itself (or is about to): the signal leaves it alone.
void ForgetLinkAtSignal(const std::string& link);
// Async-signal-safe: removes every link still registered. Called by the signal handlers that
// end the program.
void RemoveLinksNow();

}  // namespace zarnok
