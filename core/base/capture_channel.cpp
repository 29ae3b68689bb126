#include "core/base/capture_channel.h"

#include "core/base/console_text.h"
#include "core/base/error_places.h"

namespace zarnok {

namespace {

bool BytesWaiting(Program& p) { return p.pf.channels.bytesWaiting(kSerialChannel) > 0; }

void EmptyBuffers(SharedState& st) {
  for (auto& b : st.CaptureBuffers) b.clear();
  st.CurrentBuffer = 1;
}

// Notes the free space of the receive buffer, pauses 5 and then 1 tick, and compares.
void QuietLineSample(Program& p) {
  const int before = p.pf.channels.freeSpace(kSerialChannel);
  SilentTone(p, 5);
  SilentTone(p, 1);
  p.st.LineQuiet = p.pf.channels.freeSpace(kSerialChannel) == before;
}

void Advance(Program& p) {
  ++p.st.CurrentBuffer;
  if (p.st.CurrentBuffer >= 3) {
    SendXoff(p);
    p.st.FlushPending = true;
  }
}

void FlushCheck(Program& p) {
  auto& st = p.st;
  if (!st.FlushPending) return;
  if (st.CurrentBuffer >= 5) {
    WaitLineQuiet(p);
    WriteCaptureBuffers(p);
    if (!BytesWaiting(p)) {
      st.FlushPending = false;
      ReleaseXoff(p);
    }
    return;
  }
  if (BytesWaiting(p)) return;
  QuietLineSample(p);
  if (!st.LineQuiet) return;
  if (BytesWaiting(p)) return;
  WriteCaptureBuffers(p);
  st.FlushPending = false;
  ReleaseXoff(p);
}

}  // namespace

void ResetCaptureBuffers(Program& p) {
  EmptyBuffers(p.st);
  p.st.FlushPending = false;
  p.st.LineQuiet = false;
}

void SendXoff(Program& p) {
  if (p.st.XoffSent) return;
  p.pf.channels.print(kSerialChannel, std::string_view(&kXoff, 1));
  p.st.XoffSent = true;
}

void ReleaseXoff(Program& p) {
  auto& st = p.st;
  if (!st.XoffSent || BytesWaiting(p)) return;
  if (st.FlushPending) {
    FlushCheck(p);
    return;
  }
  st.XoffSent = false;
  st.LineQuiet = false;
  p.pf.channels.print(kSerialChannel, std::string_view(&kXon, 1));
}

void CaptureReceived(Program& p, std::string_view chunk) {
  auto& st = p.st;
  size_t room = kMaxText - st.CaptureBuffers[st.CurrentBuffer].size();
  if (room == 0) {
    Advance(p);
    room = kMaxText;
  }
  if (chunk.size() <= room) {
    st.CaptureBuffers[st.CurrentBuffer].append(chunk);
  } else {
    st.CaptureBuffers[st.CurrentBuffer].append(chunk.substr(0, room));
    Advance(p);
    st.CaptureBuffers[st.CurrentBuffer] = std::string(chunk.substr(room));
  }
  FlushCheck(p);
}

void WriteCaptureBuffers(Program& p) {
  auto& st = p.st;
  PlaceScope place(Place::Capture);
  // One write of everything held, so it is on the disk while the remote is held. Text that a
  // full disk refuses is dropped: nothing tries the failing write again.
  std::string held;
  for (int i = 1; i <= st.CurrentBuffer && i <= 5; ++i) held += st.CaptureBuffers[i];
  EmptyBuffers(st);
  if (!held.empty()) p.pf.channels.print(kCaptureChannel, held);
}

void WaitLineQuiet(Program& p) {
  do {
    QuietLineSample(p);
  } while (!p.st.LineQuiet);
}

void OpenCaptureFile(Program& p, std::string_view file_name, Place place) {
  PlaceScope opening(place);
  p.pf.channels.openAppend(kCaptureChannel, file_name);
  p.st.CaptureChannelFile = std::string(file_name);
  EmptyBuffers(p.st);
}

void CloseCaptureFile(Program& p) {
  auto& st = p.st;
  st.FlushPending = true;
  SendXoff(p);
  WaitLineQuiet(p);
  if (!st.CaptureBuffers[1].empty()) WriteCaptureBuffers(p);
  {
    PlaceScope place(Place::Capture);
    p.pf.channels.close(kCaptureChannel);
  }
  st.CaptureChannelFile.clear();
  st.FlushPending = false;
  EmptyBuffers(st);
}

void RestoreCaptureFile(Program& p) {
  CloseCaptureFile(p);
  if (p.st.CaptureActive) OpenCaptureFile(p, p.st.CaptureFileName);
  ReleaseXoff(p);
}

void DropCaptureFile(Program& p) {
  EmptyBuffers(p.st);
  p.st.FlushPending = false;
  p.st.CaptureChannelFile.clear();
  p.st.CaptureChannelBorrower = CaptureBorrower::None;  // whatever held the channel is closed
  try {
    p.pf.channels.close(kCaptureChannel);
  } catch (const PlatformError&) {
    // The write that failed is not tried again: the channel is free and the file keeps what
    // reached it before.
  }
}

}  // namespace zarnok
