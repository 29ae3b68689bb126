/*
 * Runs the receiving side of a ZMODEM session and writes the offered files through the link's
 * channels. run() takes decoder events from nextEvent(); a header sets in expect_ what the next
 * subpacket means, and handleSubpacket() acts on it. An offer passes through offered(), sometimes
 * a CRC check of an existing file, and decide(), which opens the file and asks for its data with
 * askFrom(). checking_ is set while an offer awaits its decision and file_ while a file comes in,
 * never both at once, as both use the link's one file handle. A repeated run() goes on from this
 * state.
 */
#include "transfer/zmodem_receive.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "transfer/received_names.h"
#include "transfer/transfer_crc.h"

namespace zarnok {

namespace {

using zmodem::Decoder;
using zmodem::Frame;
using zmodem::FrameEnd;
using zmodem::Header;

constexpr Nanos kWait = 10 * kNanosPerSecond;       // a wait for the sender before we ask again
constexpr Nanos kAskAgain = 2 * kNanosPerSecond;    // damage after a ZRPOS asks again after this
constexpr Nanos kOverAndOut = 1 * kNanosPerSecond;  // how long the sender's "OO" is waited for
constexpr int kMostTimeouts = 6;   // waits in a row with nothing: the sender has gone
constexpr int kMostErrors = 30;    // damage in a row without good data: the line is hopeless
constexpr int kMostCrcAsks = 2;    // ZCRC asked this often without an answer: not a prefix
constexpr std::size_t kCrcChunk = 64 * 1024;
// 0x01 | 0x02 | 0x20 = 0x23, sent as ZF0 of ZRINIT. The ESCCTL bit is left out, so the sender is
// not asked to escape every control character.
constexpr std::uint8_t kOurCapabilities = zmodem::kCanFullDuplex | zmodem::kCanOverlapIo | zmodem::kCanCrc32;

}  // namespace

ZmodemReceive::ZmodemReceive(const TransferLink& link, TransferReport& report, std::string drive)
    : line_(link, report), report_(report), drive_(std::move(drive)) {}

void ZmodemReceive::sendHeader(const Header& header) { line_.write(zmodem::HexHeader(header)); }

// ZRINIT invites the next file, so it serves as the opening, as the answer to an end of file and
// as the reminder when nothing comes.
void ZmodemReceive::sendInit() {
  sendHeader(Header::WithFlags(Frame::ZRINIT, kOurCapabilities));
  expect_ = Expect::Nothing;
}

// Everything from `offset` on is asked for again; what is still on its way is dropped.
void ZmodemReceive::askFrom(std::uint64_t offset) {
  sendHeader(Header::At(Frame::ZRPOS, static_cast<std::uint32_t>(offset)));
  // File data count again only after a ZDATA at exactly the wanted offset. The decoder also drops
  // its half-read frame, and the time noted below lets damage() hold back repeated requests.
  discarding_ = true;
  expect_ = Expect::Nothing;
  decoder_.reset();
  asked_at_ = line_.now();
}

TransferOutcome ZmodemReceive::run() {
  if (!started_) {
    started_ = true;
    // Bytes already in first_ are decoded before the line is read.
    pending_ = first_;
    sendInit();
  } else if (file_) {
    askFrom(file_->offset);  // after a line fault: from the last good byte
  } else if (checking_) {
    sendHeader(Header::At(Frame::ZCRC, static_cast<std::uint32_t>(checking_length_)));
  } else {
    sendInit();
  }
  while (!ended_) {
    const Decoder::Event e = nextEvent();
    // Checked before the event is handled, so an event that arrives together with the user's
    // cancel is dropped.
    if (line_.cancelled()) {
      line_.sendCancel();
      failFile("cancelled");
      return finish(TransferOutcome::Kind::CancelledByUser);
    }
    switch (e.kind) {
      case Decoder::Event::Kind::None:
        if (!timedOut()) return fail("no answer from the sender");
        break;
      case Decoder::Event::Kind::Cancel:
        failFile("cancelled by the sender");
        return finish(TransferOutcome::Kind::CancelledByRemote);
      case Decoder::Event::Kind::BadHeader:
      case Decoder::Event::Kind::BadSubpacket:
        if (!damage()) return fail("too many errors");
        break;
      case Decoder::Event::Kind::Header:
        timeouts_ = 0;
        handleHeader(e);
        break;
      case Decoder::Event::Kind::Subpacket:
        timeouts_ = 0;
        handleSubpacket(e);
        break;
    }
  }
  return outcome_;
}

Decoder::Event ZmodemReceive::nextEvent() {
  // One deadline for the whole call: bytes that complete no event do not push it back, so mere
  // noise also counts as a wait.
  const Nanos deadline = line_.now() + kWait;
  for (;;) {
    if (!pending_.empty()) {
      // The decoder shortens pending_ as it reads; what is left after an event is decoded on the
      // next call.
      const Decoder::Event e = decoder_.next(pending_);
      if (e.kind != Decoder::Event::Kind::None) return e;
    }
    pending_ = line_.read(deadline);
    if (pending_.empty()) return {};
  }
}

bool ZmodemReceive::timedOut() {
  // Five waits are answered by asking again and the sixth ends the session, about a minute at ten
  // seconds each. A good header or subpacket resets the count; damage does not.
  if (++timeouts_ >= kMostTimeouts) return false;
  if (checking_) {
    // offered() has counted the first ZCRC already, so the first timeout sends the second and the
    // next one settles for a free name.
    if (++crc_asks_ > kMostCrcAsks) {
      decide(false);
    } else {
      sendHeader(Header::At(Frame::ZCRC, static_cast<std::uint32_t>(checking_length_)));
    }
  } else if (file_) {
    askFrom(file_->offset);
  } else {
    sendInit();
  }
  return true;
}

bool ZmodemReceive::damage() {
  // The 31st error in a row ends the session. The count goes back to zero when file data are
  // written or a new file is opened.
  if (++errors_ > kMostErrors) return false;
  if (expect_ == Expect::FileInfo) {
    sendHeader(Header::At(Frame::ZNAK, 0));  // the file's information again
    expect_ = Expect::Nothing;
  } else if (file_ && (!discarding_ || line_.now() - asked_at_ >= kAskAgain)) {
    // Remains of the old stream can arrive damaged after a ZRPOS, and answering each piece would
    // pile up requests. Asked at 0 s, damage at 0.5 s is only counted, while damage at 2 s asks
    // again.
    askFrom(file_->offset);
  }
  return true;
}

void ZmodemReceive::handleHeader(const Decoder::Event& e) {
  const Header& h = e.header;
  switch (h.type) {
    case Frame::ZRQINIT:
      failFile("the sender started again");
      sendInit();
      return;
    case Frame::ZSINIT: expect_ = Expect::InitData; return;
    case Frame::ZCOMMAND: expect_ = Expect::CommandData; return;
    case Frame::ZFILE:
      failFile("the sender went on to another file");
      // Offered again while we wait for the CRC we asked for: it does not answer ZCRC.
      crc_unanswered_ = checking_.has_value();
      checking_.reset();
      expect_ = Expect::FileInfo;
      return;
    case Frame::ZDATA:
      if (checking_) return;  // the answer to our ZCRC is awaited
      if (!file_) {
        sendInit();
        return;
      }
      // Only a frame that starts at the next missing byte is taken, which keeps the file free of
      // gaps.
      if (h.position() == file_->offset) {
        discarding_ = false;
        expect_ = Expect::Data;
      } else {
        askFrom(file_->offset);
      }
      return;
    case Frame::ZEOF:
      if (!file_) {
        if (!checking_) sendInit();  // our answer to its end of file was lost
        return;
      }
      // With 5000 bytes held, ZEOF at 5000 finishes the file, at 6000 it asks again from 5000, and
      // at 4000 it is ignored.
      if (h.position() == file_->offset) {
        finishFile();
        sendInit();
      } else if (h.position() > file_->offset) {
        askFrom(file_->offset);  // data went missing without a trace
      }
      return;
    case Frame::ZCRC:
      // The sender's CRC comes in the four position bytes. A match means the local file is taken
      // as a prefix and resumed.
      if (checking_) decide(localCrc(checking_length_) == h.position());
      return;
    case Frame::ZFREECNT: sendHeader(Header::At(Frame::ZACK, 0)); return;  // 0: not known
    case Frame::ZFIN:
      // Does nothing when no file is open, as at a normal end of the session.
      failFile("the session ended before the end of the file");
      endSession();
      return;
    case Frame::ZABORT:
    case Frame::ZFERR:
      failFile("the sender gave up");
      sendHeader(Header::At(Frame::ZFIN, 0));
      ended_ = true;
      outcome_.kind = TransferOutcome::Kind::Failed;
      outcome_.reason = "the sender gave up";
      return;
    default: return;
  }
}

void ZmodemReceive::handleSubpacket(const Decoder::Event& e) {
  switch (expect_) {
    case Expect::FileInfo:
      expect_ = Expect::Nothing;
      offered(e.data);
      return;
    case Expect::InitData:  // an Attn sequence: not needed, the sender samples the line
      expect_ = Expect::Nothing;
      sendHeader(Header::At(Frame::ZACK, 1));
      return;
    case Expect::CommandData:  // commands from the remote are never run
      expect_ = Expect::Nothing;
      sendHeader(Header::At(Frame::ZCOMPL, 1));
      return;
    case Expect::Data: {
      if (discarding_ || !file_) return;
      File& f = *file_;
      line_.link().channels.writeAt(line_.link().file, static_cast<std::int64_t>(f.offset), e.data);
      // Moved only after writeAt() has returned, so it names the first byte still missing, the
      // value that ZACK and a later ZRPOS carry.
      f.offset += e.data.size();
      errors_ = 0;
      report_.progress(f.offset);
      if (e.end == FrameEnd::ZCRCQ || e.end == FrameEnd::ZCRCW) {
        sendHeader(Header::At(Frame::ZACK, static_cast<std::uint32_t>(f.offset)));
      }
      // These two end the frame, so more data need a new ZDATA, whose position is checked again.
      if (e.end == FrameEnd::ZCRCE || e.end == FrameEnd::ZCRCW) expect_ = Expect::Nothing;
      return;
    }
    case Expect::Nothing: return;  // data of a frame we are not reading
  }
}

void ZmodemReceive::offered(std::string_view info) {
  const ParsedOffer parsed = ParseFileInfo(info);
  if (parsed.kind != ParsedOffer::Kind::File) {
    sendHeader(Header::At(Frame::ZSKIP, 0));
    outcome_.files.push_back({FileResult::Kind::Skipped, "", 0, 0, 0, "it came without a name"});
    report_.fileEnds(outcome_.files.back());
    return;
  }
  const std::string name = drive_ + SafeReceivedName(parsed.offer.name);
  const std::optional<FileFacts> facts = line_.link().channels.fileFacts(name);
  ExistingFilePlan plan{ExistingFilePlan::Kind::FreeName, 0};
  // Something there that is not a regular file, such as a directory, cannot be resumed, so the
  // plan stays FreeName.
  if (!facts || facts->regular) {
    plan = PlanForExisting(facts ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(facts->length)) : std::nullopt,
                           parsed.offer.length, true);
  }
  // Set before the switch because decide() and localCrc() read these members, and timedOut()
  // repeats ZCRC from them.
  checking_ = parsed.offer;
  checking_name_ = name;
  checking_length_ = plan.offset;
  switch (plan.kind) {
    case ExistingFilePlan::Kind::CheckPrefix:
      // The sender answered an earlier ZCRC with ZFILE again. Asking once more could go round in
      // circles, so a free name is used.
      if (crc_unanswered_) {
        decide(false);
        return;
      }
      crc_asks_ = 1;
      sendHeader(Header::At(Frame::ZCRC, static_cast<std::uint32_t>(plan.offset)));
      return;
    case ExistingFilePlan::Kind::FreeName: decide(false); return;
    case ExistingFilePlan::Kind::Create:
    case ExistingFilePlan::Kind::Resume: decide(true); return;
  }
}

// The file is taken at `checking_length_` of `checking_name_` when `resume`, else under a
// free name from its start.
void ZmodemReceive::decide(bool resume) {
  // Copied first, because checking_ is cleared before any way out: neither a skip nor an opened
  // file leaves a check pending.
  const FileOffer offer = *checking_;
  std::string name = checking_name_;
  std::uint64_t offset = checking_length_;
  checking_.reset();
  crc_unanswered_ = false;
  if (!resume) {
    // FreeName() works on the bare name, while each lookup needs the drive in front again.
    const std::string bare = name.substr(drive_.size());
    const std::optional<std::string> free =
        FreeName(bare, [&](const std::string& n) { return line_.link().channels.fileFacts(drive_ + n).has_value(); });
    if (!free) {
      sendHeader(Header::At(Frame::ZSKIP, 0));
      outcome_.files.push_back({FileResult::Kind::Skipped, name, 0, 0, 0, "no free name for it"});
      report_.fileEnds(outcome_.files.back());
      return;
    }
    name = drive_ + *free;
    offset = 0;
    report_.note("An older " + bare + " is kept; this one is " + *free);
  } else if (offset > 0) {
    report_.note("Resuming " + name.substr(drive_.size()) + " after " + std::to_string(offset) + " bytes");
  }
  try {
    line_.link().channels.openRandom(line_.link().file, name);
  } catch (const PlatformError& error) {
    // This file cannot be written here; the batch goes on with the next.
    sendHeader(Header::At(Frame::ZSKIP, 0));
    outcome_.files.push_back({FileResult::Kind::Skipped, name, 0, 0, 0, ErrorDescription(error.number())});
    report_.fileEnds(outcome_.files.back());
    return;
  }
  // Both offsets begin equal, but `start` stays put while `offset` grows. A file resumed at 1000
  // and ended at 5000 reports 4000 bytes for this transfer and 5000 in all.
  file_ = File{name, offset, offset, offer.length, offer.modified, line_.now()};
  errors_ = 0;
  report_.fileBegins(name, offer.length, offset);
  // This ZRPOS is what accepts the offer; for a new file it asks from 0.
  askFrom(offset);
}

// Uses the same handle as a file being received, so it may run only while file_ is empty, as it is
// during a check.
std::uint32_t ZmodemReceive::localCrc(std::uint64_t length) {
  auto& ch = line_.link().channels;
  const int file = line_.link().file;
  ch.openRandom(file, checking_name_);
  std::uint32_t crc = kCrc32Start;
  for (std::uint64_t at = 0; at < length;) {
    // The last piece is cut to fit: 150000 bytes are asked for as 65536, 65536 and 18928.
    const std::string chunk = ch.readAt(file, static_cast<std::int64_t>(at),
                                        static_cast<std::size_t>(std::min<std::uint64_t>(kCrcChunk, length - at)));
    // The file ended before `length`; without this the loop would not finish.
    if (chunk.empty()) break;
    crc = Crc32Update(crc, chunk);
    at += chunk.size();
  }
  ch.close(file);
  return ~crc;
}

// Leaves file_ set, so the callers copy it before the close and clear it afterwards.
void ZmodemReceive::closeFile() {
  if (!file_) return;
  line_.link().channels.close(line_.link().file);
}

void ZmodemReceive::finishFile() {
  File f = *file_;
  closeFile();
  file_.reset();
  // Done after the close, when no further write through the handle can change the time.
  if (f.modified) line_.link().channels.setModified(f.name, *f.modified);
  outcome_.files.push_back({FileResult::Kind::Done, f.name, f.offset - f.start, f.offset, line_.now() - f.began, ""});
  report_.fileEnds(outcome_.files.back());
}

// A file that stops before its end keeps what it has (a later transfer can resume it).
void ZmodemReceive::failFile(std::string reason) {
  // Lets callers report a failure without first asking whether a file is open.
  if (!file_) return;
  File f = *file_;
  closeFile();
  file_.reset();
  outcome_.files.push_back({FileResult::Kind::Failed, f.name, f.offset - f.start, f.offset, line_.now() - f.began,
                            std::move(reason)});
  report_.fileEnds(outcome_.files.back());
}

// ZFIN answered with ZFIN; the sender's "OO" is waited for a little.
void ZmodemReceive::endSession() {
  sendHeader(Header::At(Frame::ZFIN, 0));
  ended_ = true;
  const Nanos until = line_.now() + kOverAndOut;
  // Counts across reads, so the two letters may come in separate pieces. The deadline is fixed, so
  // other bytes do not prolong the wait.
  int oh = 0;
  while (oh < 2) {
    const std::string_view got = line_.read(until);
    if (got.empty()) break;
    for (const char c : got) oh = c == 'O' ? oh + 1 : 0;
  }
}

TransferOutcome ZmodemReceive::fail(std::string reason) {
  line_.sendCancel();
  // Passed as a copy, since the same text is moved into the session's outcome next.
  failFile(reason);
  return finish(TransferOutcome::Kind::Failed, std::move(reason));
}

TransferOutcome ZmodemReceive::finish(TransferOutcome::Kind kind, std::string reason) {
  ended_ = true;
  outcome_.kind = kind;
  outcome_.reason = std::move(reason);
  return outcome_;
}

TransferOutcome ZmodemReceive::abandon() {
  // A session that has already ended sends no cancel; an open one tells the sender before its file
  // is recorded as failed.
  if (!ended_) line_.sendCancel();
  failFile("the transfer was stopped");
  ended_ = true;
  if (outcome_.reason.empty()) outcome_.kind = TransferOutcome::Kind::Failed;
  return outcome_;
}

}  // namespace zarnok
