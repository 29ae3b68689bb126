// The dialing-directory file on the capture file's channel: opening (and initialising) it,
// entries and dialing strings read and written through the one record buffer, and the channel
// borrowed from a running capture meanwhile.
#pragma once

#include <string>
#include <string_view>

#include "core/base/program.h"
#include "dialing/directory_record.h"

namespace zarnok {

inline constexpr int kDirectoryEntries = 60;
inline constexpr int kEntriesPerPage = 15;
inline constexpr int kDirectoryPages = 4;
// Records 2, 3 and 4 hold the three dialing strings.
inline constexpr int kModemCommandRecord = 2;
inline constexpr int kPlusNumberRecord = 3;
inline constexpr int kMinusNumberRecord = 4;

// Borrows the capture channel (a running capture writes what it holds and closes its file), opens
// the directory file on it for record access (creating it when missing) and initialises every
// entry when record 1 lacks the marker. The file stays open until ReturnCaptureChannel.
void OpenDirectory(Program& p);
// Writes records 1-4 from the dialing strings in memory (an empty modem command becomes
// Ctrl-N "D ") and BlankEntry into entries first..last (none when first > last).
void InitialiseDirectory(Program& p, int first, int last);
void CloseDirectory(Program& p);

// Entry n (1-60) is record n + 4. Reading leaves the record in the record buffer.
DirectoryRecord ReadEntry(Program& p, int n);
void WriteEntry(Program& p, int n, const DirectoryRecord& record);
// Dialing string k (2, 3, 4): the Phone text of record k. Writing keeps the buffer's other fields.
std::string ReadDialingString(Program& p, int k);
void WriteDialingString(Program& p, int k, std::string_view text);

// The directory file is closed and a running capture gets its file back.
void ReturnCaptureChannel(Program& p);

}  // namespace zarnok
