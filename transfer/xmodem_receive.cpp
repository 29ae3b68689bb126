// The XMODEM receive: holding for the sender's start, gathering a block, judging it, writing it as
// the next record and acknowledging it; the end of file, cancels from either side, and the two
// points where work carries on after an error (the wait for the next block, the cancel step).
#include <cstdint>
#include <string>
#include <utility>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "core/base/status_line.h"
#include "transfer/capture.h"
#include "transfer/received_names.h"
#include "transfer/xmodem.h"
#include "transfer/xmodem_block.h"
#include "transfer/xmodem_waits.h"

namespace zarnok {

namespace {

constexpr int kErrorLimit = 12;  // consecutive rejected blocks

struct Receive {
  std::string buffer;         // the bytes gathered for the block being received
  long n = 1;                 // the next record to write, and the number shown in messages
  std::uint8_t expected = 1;  // the block number expected next
  int errors = 0;             // consecutive rejected blocks
  XmodemTimer timer;
  // NAKs sent to ask for a block after a silence, since the last block was judged. One that
  // went out while the block was already on its way has the sender send it once more.
  int askingNaks = 0;
  // That copy is on its way: it is not answered, since the ACK for the block answers it (two
  // ACKs would put the sender one block ahead of the receive).
  bool copyOnItsWay = false;
};

enum class Ending { Verified, CancelledByTransmitter, CancelByReceiver };

// Where the receive goes on after a block was judged.
enum class Next { Gather, WaitBlockStart, Hold, End };

void Send(Program& p, char byte) { SendToRemote(p, std::string_view(&byte, 1)); }

// The start of a receive, for XMODEM: the blocks go into NAME.part, made empty, as 128-byte
// records; row 25 says what is received, and the receive is running. NAME stays as it is.
void BeginReceive(Program& p) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  {
    PlaceScope place(Place::Xmodem);
    ch.close(kCaptureChannel);
    st.CaptureChannelFile.clear();
    const std::string part = PartFileName(st.CaptureFileName);
    if (ch.fileExists(part)) ch.deleteFile(part);
    ch.openRandom(kCaptureChannel, part, static_cast<int>(kXmodemData));
    st.CaptureChannelFile = part;
  }
  // Opening the capture file held the remote with XOFF; a sender that honours it would never
  // start.
  PurgeInput(p);
  ReleaseXoff(p);
  st.StatusText = " Receiving " + st.LastReceiveSpec + "  (ALT-R to Terminate)";
  ShowStatusMessage(p);
  st.CaptureActive = true;
  PrintLine(p, "===RECEIVE FILE WITH XMODEM===");
  PrintLine(p);
}

// Step 2: the sender is told to start (again).
void Hold(Program& p, Receive& r) {
  PrintLine(p, "***Holding for Start...");
  PurgeInput(p);
  Send(p, kNak);
  ++r.askingNaks;
}

// Step 3. Returns false when a cancel key or the retry limit ends it. Otherwise the block
// buffer holds what began with SOH, EOT or CAN.
bool WaitBlockStart(Program& p, Receive& r) {
  auto& st = p.st;
  st.AbortFlag = false;
  r.timer.retries = 0;
  StartTimer(p, r.timer);
  for (;;) {
    const std::string got = ReadWithTimeout(p);
    CheckCancelKey(p);
    if (st.AbortFlag) return false;
    if (!got.empty() && (got[0] == kSoh || got[0] == kEot || got[0] == kCan)) {
      r.buffer += got;
      return true;
    }
    PurgeInput(p);
    Send(p, kNak);
    ++r.askingNaks;
    // Bytes that come meanwhile wait in the receive buffer for the next read.
    p.pf.events.sleepUntil(TimerDeadline(p, r.timer));
    CountRetry(p, r.timer);
  }
}

// Step 4: a full block is judged as soon as its last byte is in, anything shorter after the
// silence.
void Gather(Program& p, Receive& r) {
  while (r.buffer.size() < kXmodemBlock) {
    const std::string got = ReadWithTimeout(p);
    if (got.empty()) return;
    r.buffer += got;
  }
}

// Step 7: the record is on disk before its ACK goes out.
void Accept(Program& p, Receive& r, std::string_view data) {
  Print(p, "Received Block #" + NumberText(r.n));
  ++r.expected;
  {
    PlaceScope place(Place::Xmodem);
    p.pf.channels.putRecord(kCaptureChannel, r.n, data);
  }
  ++r.n;
  Send(p, kAck);
  PrintLine(p, "- verified");
  r.errors = 0;
}

// Step 8. Returns false when the errors have reached their limit.
bool Reject(Program& p, Receive& r, std::string_view message) {
  PrintLine(p, std::string(message) + NumberText(r.n));
  Send(p, kNak);
  return ++r.errors < kErrorLimit;
}

const char* RejectMessage(BlockVerdict v) {
  switch (v) {
    case BlockVerdict::Long: return "**Long  Block in #";
    case BlockVerdict::NumberError: return "**Block # Error in #";
    case BlockVerdict::ComplementError: return "**Complement Error in #";
    case BlockVerdict::ChecksumError: return "**Checksum Error in #";
    default: return "**Short Block in #";
  }
}

// Steps 5-8 for what was gathered.
Next Judge(Program& p, Receive& r, Ending* ending) {
  const JudgedBlock j = JudgeBlock(r.buffer, r.expected);
  if (j.verdict == BlockVerdict::Empty) {
    PrintLine(p, "***Timeout");
    PurgeInput(p);
    // Answers go out alone: a sender takes a byte after them for an answer of its own.
    Send(p, kNak);
    ++r.askingNaks;
    return Next::WaitBlockStart;
  }
  // What arrived is the sender's answer to one of the NAKs that asked for it; at the start the
  // first one is the start itself.
  const int spare_naks = std::exchange(r.askingNaks, 0) - (r.n == 1 ? 1 : 0);
  const bool copy_on_its_way = std::exchange(r.copyOnItsWay, false);
  switch (j.verdict) {
    case BlockVerdict::Good:
      Accept(p, r, j.data);
      r.copyOnItsWay = spare_naks > 0;
      return Next::Gather;
    case BlockVerdict::EndOfFile:
      PrintLine(p, "***End of File - verified");
      Send(p, kAck);
      *ending = Ending::Verified;
      return Next::End;
    case BlockVerdict::Cancelled:
      PrintLine(p, "***Cancelled by Transmitter");
      *ending = Ending::CancelledByTransmitter;
      return Next::End;
    case BlockVerdict::SohError:
      PrintLine(p, "**Error in SOH");
      r.buffer.clear();
      Send(p, kNak);
      return Next::WaitBlockStart;
    case BlockVerdict::Duplicate:
      // Its ACK alone, as after a good block: a NAK behind it (holding for the start again)
      // would have the sender send the next block twice. A copy that a spare NAK of ours asked
      // for gets none: the ACK sent for the block answers it.
      PrintLine(p, "**Requesting Next Block");
      if (!copy_on_its_way) Send(p, kAck);
      return Next::Gather;
    default:
      if (Reject(p, r, RejectMessage(j.verdict))) return Next::Gather;
      *ending = Ending::CancelByReceiver;
      return Next::End;
  }
}

// The protocol from step 2 (`hold`) or step 3 until it ends.
Ending RunReceive(Program& p, Receive& r, bool hold) {
  auto& st = p.st;
  Next next = hold ? Next::Hold : Next::WaitBlockStart;
  Ending ending = Ending::CancelByReceiver;
  for (;;) {
    if (next == Next::Hold) Hold(p, r);
    r.buffer.clear();
    if (!WaitBlockStart(p, r)) return Ending::CancelByReceiver;
    do {
      Gather(p, r);
      next = Judge(p, r, &ending);
      if (next == Next::End) return ending;
      if (next != Next::Gather) break;
      // Step 9: the next block, after a look at the keyboard.
      r.buffer.clear();
      CheckCancelKey(p);
      if (st.AbortFlag) return Ending::CancelByReceiver;
    } while (true);
  }
}

void CancelByReceiver(Program& p) {
  PrintLine(p, "***Cancelled by Receiver");
  SendToRemote(p, kXmodemCancel);
  PurgeInput(p);
}

// The received file: whole, it takes the place of NAME (the old one goes only now); otherwise
// NAME stays as it was and NAME.part keeps the blocks received so far, unless there were none.
void SettleReceivedFile(Program& p, const Receive& r, bool whole) {
  auto& st = p.st;
  auto& ch = p.pf.channels;
  PlaceScope place(Place::Xmodem);
  const std::string part = PartFileName(st.CaptureFileName);
  const bool received = r.n > 1;
  ch.close(kCaptureChannel);
  st.CaptureChannelFile.clear();
  if (whole) {
    ch.renameFile(part, st.CaptureFileName);
  } else if (!received) {
    if (ch.fileExists(part)) ch.deleteFile(part);
  } else {
    PrintLine(p, "***The blocks received so far are kept in " + part);
  }
}

void Finish(Program& p, const Receive& r, Ending ending) {
  if (ending == Ending::CancelByReceiver) CancelByReceiver(p);
  SettleReceivedFile(p, r, ending == Ending::Verified);
  EndOfReceive(p);
}

// An error carried work on somewhere outside the receive: the sender is told to stop and the
// receive ends, keeping the blocks written so far. A line error on the way must not lead back
// into the receive, which is over.
void Abandon(Program& p, const Receive& r) {
  EndOpenLine(p);
  PrintLine(p, "***Cancelled by Receiver");
  p.st.ReceiveMode.clear();
  SendToRemote(p, kXmodemCancel);
  PurgeInput(p);
  SettleReceivedFile(p, r, false);
  EndOfReceive(p);
}

}  // namespace

LoopStart XmodemReceive(Program& p) {
  Receive r;
  try {
    const ContinuationPoints points = {Continuation::XmodemReceiveWait, Continuation::XmodemReceiveCancel};
    RunAsContinuationPoint(p, points, [&](const Resumption& resumed) {
      switch (resumed.point) {
        case Continuation::XmodemReceiveWait:
          // After a line error: a new wait for a block. A line that keeps failing counts as
          // rejected blocks, so it cannot hold the receive for ever.
          Finish(p, r, ++r.errors < kErrorLimit ? RunReceive(p, r, /*hold=*/false) : Ending::CancelByReceiver);
          return;
        case Continuation::XmodemReceiveCancel:  // a full disk: the blocks written so far stay
          Finish(p, r, Ending::CancelByReceiver);
          return;
        default:
          BeginReceive(p);
          Finish(p, r, RunReceive(p, r, /*hold=*/true));
          return;
      }
    });
  } catch (const Resume&) {
    if (p.st.CaptureActive && p.st.ReceiveMode == "X") Abandon(p, r);
    throw;
  }
  return BackToLoopTop();
}

}  // namespace zarnok
