// The XMODEM send: holding for the receiver's start, each block sent and its answer awaited,
// re-sends after a NAK or ten silent seconds, the end marker, cancels from either side, and the
// point where work carries on after a line error (the wait for the receiver's start).
#include <string>

#include "core/base/console_text.h"
#include "core/base/error_places.h"
#include "core/base/error_trap.h"
#include "transfer/transmit.h"
#include "transfer/transmit_steps.h"
#include "transfer/xmodem.h"
#include "transfer/xmodem_block.h"
#include "transfer/xmodem_waits.h"

namespace zarnok {

namespace {

constexpr int kErrorLimit = 12;  // the error count may reach this; one more cancels

struct Send {
  long n = 0;          // the last block assembled
  double through = 0;  // bytes through block n
  double length = 0;   // the file's length
  std::string assembled;
  std::string lastSent;
  int errors = 0;
  bool NoMoreBlocks = false;
  bool EotSent = false;
  bool sentAny = false;  // a block has gone out
  int copies = 0;        // how often the last block sent has gone out
  // The last answer was an ACK standing alone so far, for a block that went out more than once:
  // a line end right behind it, read later, marks it as the acknowledgement of a duplicate,
  // whose NAK is still to come.
  bool ackMayContinue = false;
  bool nakAfterDuplicateDue = false;  // that NAK asks for what has already gone out
  int endMarkerSilences = 0;          // ten-second periods without an answer to the end marker
  XmodemTimer timer;
};

enum class Outcome { Complete, CancelledByReceiver, CancelByTransmitter };
enum class Reply { Ack, Nak, Can, Abort, Silence };

bool BytesWaiting(Program& p) { return p.pf.channels.bytesWaiting(kSerialChannel) > 0; }

// Blocks until a byte or a key comes, or the timer's deadline.
void WaitForByteKeyOrDeadline(Program& p, const XmodemTimer& timer) {
  if (BytesWaiting(p) || p.st.AbortFlag || TimerExpired(p, timer)) return;
  p.pf.events.waitUntil(TimerDeadline(p, timer), Wake::Byte | Wake::Key);
}

// The next block after n: the last one is cut at the end of the file and filled with zeros.
void AssembleBlock(Program& p, Send& s) {
  ++s.n;
  s.through += kXmodemData;
  std::string record;
  {
    PlaceScope place(Place::Xmodem);
    record = p.pf.channels.getRecord(kAuxChannel, s.n);
  }
  if (s.through > s.length) {
    const auto beyond = static_cast<std::size_t>(s.through - s.length);
    record.resize(kXmodemData - beyond);
    record.append(beyond, '\0');
  }
  s.assembled = XmodemBlock(s.n, record);
}

// Step 5.
void SendBlock(Program& p, Send& s) {
  s.lastSent = s.assembled;
  Print(p, "Sending Block #" + NumberText(s.n));
  SendToRemote(p, s.lastSent);
  s.sentAny = true;
  s.copies = 1;
  // The next block is made ready while the receiver checks this one.
  if (s.through < s.length) {
    AssembleBlock(p, s);
  } else {
    s.NoMoreBlocks = true;
  }
}

// Step 7. Returns false when the errors are too many.
bool Resend(Program& p, Send& s) {
  if (++s.errors > kErrorLimit) return false;
  EndOpenLine(p);
  Print(p, "***Re-sending block...");
  SendToRemote(p, s.lastSent);
  ++s.copies;
  return true;
}

// Step 8.
void SendEndMarker(Program& p, Send& s) {
  SendToRemote(p, std::string_view(&kEot, 1));
  Print(p, "***Sending End Marker ");
  s.EotSent = true;
}

// Step 4: NAK starts, CAN cancels, anything else is dropped byte by byte. Returns the start
// signal (kNak), kCan, or 0 when a cancel key or the retry limit ends the wait.
char WaitForStart(Program& p, Send& s) {
  auto& ch = p.pf.channels;
  PlaceScope place(Place::Xmodem);
  for (;;) {
    WaitForByteKeyOrDeadline(p, s.timer);
    if (BytesWaiting(p)) {
      const std::string byte = ch.read(kSerialChannel, 1);
      if (byte[0] == kNak) {
        PurgeInput(p);  // more NAKs behind it ask for the same start
        return kNak;
      }
      if (byte[0] == kCan) return kCan;
      continue;
    }
    CheckCancelKey(p);
    if (p.st.AbortFlag) return 0;
    if (TimerExpired(p, s.timer)) CountRetry(p, s.timer);
  }
}

Reply ReplyOf(Answer a) {
  switch (a) {
    case Answer::Ack: return Reply::Ack;
    case Answer::Nak: return Reply::Nak;
    default: return Reply::Can;
  }
}

// The answer in bytes just read, or Answer::None when they hold none that answers the block.
//
// A receiver that gets a copy of a block it already has acknowledges it with ACK and a line
// end, and at once asks for the next block with a NAK. That NAK asks for what goes out on the
// ACK; it does not answer it. The line end may come with the ACK or in a later read, the NAK
// with either or later still.
Answer TakeAnswer(Program& p, Send& s, std::string_view got) {
  for (std::size_t i = 0; i < got.size(); ++i) {
    const char c = got[i];
    if (c == kCr || c == kLf) {
      if (s.ackMayContinue) s.nakAfterDuplicateDue = true;
      s.ackMayContinue = false;
      continue;
    }
    // After a lone ACK for a block that went out twice, the copy's own answer may still come:
    // an ACK with a line end (and its NAK) answers the copy, not the block sent since.
    const bool copyAnswerMayCome = s.ackMayContinue;
    s.ackMayContinue = false;
    const Answer a = ScanAnswer(got.substr(i, 1)).answer;
    if (a == Answer::None) continue;  // noise
    if (a == Answer::Ack && copyAnswerMayCome && ScanAnswer(got.substr(i)).endsLine) {
      s.nakAfterDuplicateDue = true;
      continue;
    }
    // Sent before the block had left, it answered something earlier.
    if (!TransmitterEmpty(p)) continue;
    if (a == Answer::Nak && s.nakAfterDuplicateDue) {
      s.nakAfterDuplicateDue = false;
      continue;
    }
    s.nakAfterDuplicateDue = false;
    // Only a copy can be a duplicate: a receiver may end all its answers with line ends.
    if (a == Answer::Ack && s.copies > 1 && !s.EotSent) {
      const ScannedAnswer rest = ScanAnswer(got.substr(i));
      if (!rest.endsLine) {
        s.ackMayContinue = true;
      } else {
        s.nakAfterDuplicateDue = !rest.nakAfter;
      }
    }
    return a;  // what follows it in the same read repeats it
  }
  return Answer::None;
}

// Step 6: waits until the receiver answers, a cancel key is pressed or ten seconds pass.
Reply WaitForAnswer(Program& p, Send& s) {
  auto& st = p.st;
  PlaceScope place(Place::Xmodem);
  st.AbortFlag = false;
  s.timer.retries = 0;
  StartTimer(p, s.timer);
  for (;;) {
    WaitForByteKeyOrDeadline(p, s.timer);
    if (BytesWaiting(p)) {
      const Answer a = TakeAnswer(p, s, ReadAllWaiting(p));
      if (a != Answer::None) return ReplyOf(a);
      continue;
    }
    CheckCancelKey(p);
    if (st.AbortFlag) return Reply::Abort;
    if (TimerExpired(p, s.timer)) return Reply::Silence;
  }
}

// What goes out when the receiver asks again.
enum class Step { Next, Resend, EndMarker };

// Steps 4 to 8 until the transfer is complete or cancelled. After a line error (`resumed`) the
// receiver's NAK asks for what had gone out last, not the next block.
Outcome RunSend(Program& p, Send& s) {
  switch (WaitForStart(p, s)) {
    case kNak: break;
    case kCan: return Outcome::CancelledByReceiver;
    default: return Outcome::CancelByTransmitter;
  }
  Step step = !s.sentAny ? Step::Next : s.EotSent ? Step::EndMarker : Step::Resend;
  for (;;) {
    switch (step) {
      case Step::Next: SendBlock(p, s); break;
      case Step::Resend:
        if (!Resend(p, s)) return Outcome::CancelByTransmitter;
        break;
      case Step::EndMarker: SendEndMarker(p, s); break;
    }
    switch (WaitForAnswer(p, s)) {
      case Reply::Ack:
        s.errors = 0;
        PrintLine(p, "- verified ");
        if (s.EotSent) return Outcome::Complete;
        step = s.NoMoreBlocks ? Step::EndMarker : Step::Next;
        break;
      case Reply::Nak:
        if (++s.errors > kErrorLimit) return Outcome::CancelByTransmitter;
        step = s.EotSent ? Step::EndMarker : Step::Resend;
        break;
      case Reply::Can: return Outcome::CancelledByReceiver;
      case Reply::Abort: return Outcome::CancelByTransmitter;
      case Reply::Silence:
        CountRetry(p, s.timer);
        // A receiver that has gone after acknowledging the end marker, its ACK lost on the
        // way, never answers again: the end marker goes out again for as long as the start
        // is waited for, not for ever.
        if (s.EotSent && ++s.endMarkerSilences > kRetryLimit) return Outcome::CancelByTransmitter;
        step = s.EotSent ? Step::EndMarker : Step::Resend;
        break;
    }
  }
}

void CloseTransmitFile(Program& p) {
  PlaceScope place(Place::Xmodem);
  p.pf.channels.close(kAuxChannel);
}

void CancelByTransmitter(Program& p) {
  EndOpenLine(p);
  PrintLine(p, "***Cancelled by Transmitter");
  CloseTransmitFile(p);
  SendToRemote(p, kXmodemCancel);
  TerminateTransmission(p);
}

void Finish(Program& p, Outcome outcome) {
  switch (outcome) {
    case Outcome::Complete:
      CloseTransmitFile(p);
      EndOfTransmission(p);
      return;
    case Outcome::CancelledByReceiver:
      EndOpenLine(p);
      PrintLine(p, "***Cancelled by Receiver");
      CloseTransmitFile(p);
      TerminateTransmission(p);
      return;
    case Outcome::CancelByTransmitter: CancelByTransmitter(p); return;
  }
}

}  // namespace

LoopStart XmodemSend(Program& p) {
  auto& st = p.st;
  Send s;
  s.length = st.TransmitLength;
  PrintLine(p, "===TRANSMIT FILE WITH XMODEM===");
  PrintLine(p);
  AssembleBlock(p, s);
  PrintLine(p, "***Holding for Start...");
  PurgeInput(p);
  st.AbortFlag = false;
  s.timer.retries = 0;
  StartTimer(p, s.timer);
  RunAsContinuationPoint(p, Continuation::XmodemSendStartWait, [&](const Resumption& resumed) {
    if (resumed.first()) {
      Finish(p, RunSend(p, s));
      return;
    }
    // After a line error. A line that keeps failing counts as errors, so it cannot hold the
    // transfer for ever.
    Finish(p, ++s.errors > kErrorLimit ? Outcome::CancelByTransmitter : RunSend(p, s));
  });
  return BackToLoopTop();
}

void CancelXmodemSendAtLoopTop(Program& p) { CancelByTransmitter(p); }

}  // namespace zarnok
