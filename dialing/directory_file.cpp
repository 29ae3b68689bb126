#include "dialing/directory_file.h"

#include "core/base/channel_loan.h"
#include "core/base/damaged_files.h"
#include "core/base/error_places.h"

namespace zarnok {

namespace {

constexpr int kMarkerRecord = 1;
constexpr int kFirstEntryRecord = 5;  // entry 1

std::string& Buffer(Program& p) {
  std::string& b = p.st.DirectoryRecordBuffer;
  if (b.size() != DirectoryRecord::kSize) b.resize(DirectoryRecord::kSize, '\0');
  return b;
}

void PutRecord(Program& p, int n, const DirectoryRecord& record) {
  Buffer(p) = record.Encode();
  p.pf.channels.putRecord(kCaptureChannel, n, Buffer(p));
}

DirectoryRecord GetRecord(Program& p, int n) {
  Buffer(p) = p.pf.channels.getRecord(kCaptureChannel, n);
  return DirectoryRecord::Decode(Buffer(p));
}

// Records 2-4: blank but for the dialing string in Phone.
DirectoryRecord DialingStringRecord(std::string_view text) {
  DirectoryRecord r;
  r.SetPhone(text);
  return r;
}

}  // namespace

void OpenDirectory(Program& p) {
  auto& ch = p.pf.channels;
  LendCaptureChannel(p, CaptureBorrower::DirectoryFile);
  PlaceScope place(Place::DirectoryFile);
  ch.openDataRandom(kCaptureChannel, DirectoryFileName, DirectoryRecord::kSize);
  // Bytes past the end of the file read as zero, so a missing or short file fails the test too.
  const std::string first = ch.getRecord(kCaptureChannel, kMarkerRecord);
  if (first.compare(0, FileMarker.size(), FileMarker) != 0) {
    // A damaged file is kept aside (DamagedFileNote says where) before all 60 entries go blank.
    KeepDamagedRecords(p, kCaptureChannel, DirectoryFileName, DirectoryRecord::kSize);
    // Written whole beside the old file, which it replaces only once all of it is on the disk.
    ch.startRecordsAnew(kCaptureChannel);
    InitialiseDirectory(p, 1, kDirectoryEntries);
    ch.commitRecords(kCaptureChannel);
  }
}

void InitialiseDirectory(Program& p, int first, int last) {
  auto& st = p.st;
  PlaceScope place(Place::DirectoryFile);
  DirectoryRecord marker;
  marker.SetName(FileMarker);
  PutRecord(p, kMarkerRecord, marker);
  if (st.ModemDialCommand.empty()) st.ModemDialCommand = "\x0E" "D ";
  PutRecord(p, kModemCommandRecord, DialingStringRecord(st.ModemDialCommand));
  PutRecord(p, kPlusNumberRecord, DialingStringRecord(st.LongDistancePlus));
  PutRecord(p, kMinusNumberRecord, DialingStringRecord(st.LongDistanceMinus));
  const DirectoryRecord blank = BlankEntry();
  for (int n = first; n <= last; ++n) PutRecord(p, n - 1 + kFirstEntryRecord, blank);
}

void CloseDirectory(Program& p) {
  PlaceScope place(Place::DirectoryFile);
  p.pf.channels.close(kCaptureChannel);
}

DirectoryRecord ReadEntry(Program& p, int n) {
  PlaceScope place(Place::DirectoryFile);
  return GetRecord(p, n - 1 + kFirstEntryRecord);
}

void WriteEntry(Program& p, int n, const DirectoryRecord& record) {
  PlaceScope place(Place::DirectoryFile);
  PutRecord(p, n - 1 + kFirstEntryRecord, record);
}

std::string ReadDialingString(Program& p, int k) {
  PlaceScope place(Place::DirectoryFile);
  return GetRecord(p, k).PhoneText();
}

void WriteDialingString(Program& p, int k, std::string_view text) {
  PlaceScope place(Place::DirectoryFile);
  DirectoryRecord r = DirectoryRecord::Decode(Buffer(p));
  r.SetPhone(text);
  PutRecord(p, k, r);
}

void ReturnCaptureChannel(Program& p) {
  CloseDirectory(p);
  // Without a capture there is nothing to give back, and no XOFF/XON round trip goes to a modem
  // that may be dialing.
  GiveBackCaptureChannel(p);
}

}  // namespace zarnok
