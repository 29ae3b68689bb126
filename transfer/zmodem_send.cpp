/*
 * Drives the sending side of a batch as a state machine: run() steps through stage_, and a step
 * that returns false has gone through stop(), which fills in outcome_ and leaves Stage::Done.
 * While a file is sent, pos_ is the next byte to go and acked_ the confirmed offset; take() moves
 * them as the receiver's headers come in, and sendFile() reads on from wherever pos_ then stands.
 * The waits share pending_ and the decoder, so bytes left after one header are seen by the next
 * wait.
 */
#include "transfer/zmodem_send.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "transfer/file_offer.h"
#include "transfer/transfer_crc.h"

namespace zarnok {

namespace {

using zmodem::Decoder;
using zmodem::Frame;
using zmodem::FrameEnd;
using zmodem::Header;

constexpr Nanos kWait = 10 * kNanosPerSecond;     // for an answer before we send again
constexpr Nanos kCrossing = 2 * kNanosPerSecond;  // a ZRINIT this soon after ZFILE crossed it
constexpr int kMostTries = 6;          // sends of the same thing without an answer
constexpr int kMostRepositions = 20;   // ZRPOS in a row that do not get further
constexpr std::size_t kFirstBlock = 1024;
constexpr std::size_t kSmallestBlock = 256;
constexpr int kGrowAfter = 16;     // subpackets without an error before they grow
constexpr int kQueryEvery = 16;    // streamed subpackets between two ZCRCQ
constexpr int kMostLooksBack = 4;  // reads of the reverse channel between two subpackets
constexpr std::size_t kCrcChunk = 64 * 1024;

// The drive letter means something only on this side, so it is dropped from the offer:
// "B:NOTES.TXT" goes out as "NOTES.TXT".
std::string BareName(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
}

}  // namespace

ZmodemSend::ZmodemSend(const TransferLink& link, TransferReport& report, std::vector<std::string> files)
    : line_(link, report), report_(report), files_(std::move(files)) {}

TransferOutcome ZmodemSend::run() {
  if (ran_ && stage_ == Stage::Sending) {
    // After a line fault: from what the receiver has confirmed.
    pos_ = acked_;
    frame_open_ = false;
  }
  ran_ = true;
  for (;;) {
    switch (stage_) {
      case Stage::Greeting:
        if (!greet()) return outcome_;
        stage_ = Stage::Offering;
        break;
      case Stage::Offering:
        if (index_ >= files_.size()) {
          stage_ = Stage::Ending;
        } else if (!openNext()) {
          ++index_;
        } else if (!offer()) {
          return outcome_;
        }
        break;
      case Stage::Sending:
        if (!sendFile()) return outcome_;
        ++index_;
        stage_ = Stage::Offering;
        break;
      case Stage::Ending:
        endSession();
        return finish(TransferOutcome::Kind::Completed);
      case Stage::Done: return outcome_;
    }
  }
}

// Returns at the first header or cancel and leaves the undecoded rest in pending_ for the next
// call. Other decoder events are dropped. An empty read gives the default Wait, which is Silence.
ZmodemSend::Wait ZmodemSend::waitHeader(Nanos deadline) {
  for (;;) {
    while (!pending_.empty()) {
      const Decoder::Event e = decoder_.next(pending_);
      if (e.kind == Decoder::Event::Kind::Header) return {Wait::Kind::Header, e.header};
      if (e.kind == Decoder::Event::Kind::Cancel) return {Wait::Kind::Cancel, {}};
    }
    pending_ = line_.read(deadline);
    if (pending_.empty()) return {};
  }
}

// Ends the batch: returns false, as every step that stops it does.
bool ZmodemSend::stop(TransferOutcome::Kind kind, std::string reason) {
  if (kind == TransferOutcome::Kind::CancelledByUser || kind == TransferOutcome::Kind::Failed) line_.sendCancel();
  // fileDone() sets stage_ back to Offering, so finish() has to come after it to leave Done; the
  // reason is moved only there because fileDone() may still need it.
  if (stage_ == Stage::Sending || file_open_) fileDone(FileResult::Kind::Failed, kind == TransferOutcome::Kind::Failed ? reason : "cancelled");
  finish(kind, std::move(reason));
  return false;
}

// What a wait that ended without a header means: false when it ends the batch.
bool ZmodemSend::silenceOrCancel(const Wait& w) {
  if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
  if (w.kind == Wait::Kind::Cancel) return stop(TransferOutcome::Kind::CancelledByRemote);
  return true;
}

bool ZmodemSend::greet() {
  for (int tries = 0; tries < kMostTries; ++tries) {
    line_.write(zmodem::HexHeader(Header::At(Frame::ZRQINIT, 0)));
    // Headers that are no answer do not restart the wait: with silence throughout, six tries of 10
    // seconds give up after about a minute.
    const Nanos deadline = line_.now() + kWait;
    for (;;) {
      const Wait w = waitHeader(deadline);
      if (!silenceOrCancel(w)) return false;
      if (w.kind == Wait::Kind::Silence) break;
      const Header& h = w.header;
      if (h.type == Frame::ZCHALLENGE) {
        line_.write(zmodem::HexHeader(Header::At(Frame::ZACK, h.position())));
      } else if (h.type == Frame::ZRINIT) {
        const std::uint8_t f0 = h.f0();
        crc32_ = (f0 & zmodem::kCanCrc32) != 0;
        streaming_ = (f0 & zmodem::kCanFullDuplex) != 0 && (f0 & zmodem::kCanOverlapIo) != 0;
        // The buffer size comes low byte first: bytes 0x00 and 0x04 give 1024.
        window_ = static_cast<std::uint32_t>(h.bytes[0]) | static_cast<std::uint32_t>(h.bytes[1]) << 8;
        encoder_.setEscapeControls((f0 & zmodem::kEscapeControls) != 0);
        measureBatch();
        return true;
      } else if (h.type == Frame::ZFIN || h.type == Frame::ZABORT) {
        return stop(TransferOutcome::Kind::Failed, "the receiver ended the session");
      }
    }
  }
  return stop(TransferOutcome::Kind::Failed, "no receiver answered");
}

void ZmodemSend::measureBatch() {
  sizes_.clear();
  for (const std::string& name : files_) {
    std::optional<FileFacts> facts;
    try {
      facts = line_.link().channels.fileFacts(name);
    } catch (const PlatformError&) {
    }
    sizes_.push_back(facts ? static_cast<std::uint64_t>(facts->length) : 0);
  }
}

bool ZmodemSend::openNext() {
  auto& ch = line_.link().channels;
  const int file = line_.link().file;
  name_ = files_[index_];
  // The files of the batch take turns on one channel number, and after a line fault it can still
  // hold this file, so it is closed first.
  ch.close(file);
  file_open_ = false;
  try {
    const std::optional<FileFacts> facts = ch.fileFacts(name_);
    ch.openRandom(file, name_);
    length_ = static_cast<std::uint64_t>(ch.length(file));
    modified_ = facts ? std::optional<std::int64_t>(facts->modified) : std::nullopt;
  } catch (const PlatformError& error) {
    ch.close(file);
    outcome_.files.push_back({FileResult::Kind::Failed, name_, 0, 0, 0, ErrorDescription(error.number())});
    report_.fileEnds(outcome_.files.back());
    return false;
  }
  file_open_ = true;
  pos_ = acked_ = start_ = 0;
  return true;
}

void ZmodemSend::sendBinary(const Header& h) {
  out_.clear();
  zmodem::AppendBinaryHeader(out_, h, crc32_, encoder_);
}

void ZmodemSend::sendOffer() {
  std::uint64_t bytes_left = 0;
  // The current file is counted too: sizes 100, 200 and 300 at index 1 give 500 bytes and 2 files
  // left.
  for (std::size_t i = index_; i < sizes_.size(); ++i) bytes_left += sizes_[i];
  sendBinary(Header::WithFlags(Frame::ZFILE, zmodem::kConvertBinary));
  zmodem::AppendSubpacket(out_,
                          FileInfo(BareName(name_), length_, modified_, static_cast<std::uint32_t>(files_.size() - index_),
                                   bytes_left),
                          FrameEnd::ZCRCW, crc32_, encoder_);
  line_.write(out_);
  offered_at_ = line_.now();
}

bool ZmodemSend::offer() {
  sendOffer();
  int tries = 1;
  Nanos deadline = line_.now() + kWait;
  for (;;) {
    const Wait w = waitHeader(deadline);
    if (!silenceOrCancel(w)) return false;
    if (w.kind == Wait::Kind::Silence) {
      if (++tries > kMostTries) return stop(TransferOutcome::Kind::Failed, "no answer from the receiver");
      sendOffer();
      deadline = line_.now() + kWait;
      continue;
    }
    const Header& h = w.header;
    switch (h.type) {
      case Frame::ZRPOS:
        // An offset beyond the end is cut to the length: 8000 asked of a 5000-byte file starts at
        // 5000, and sendFile() goes straight to ZEOF.
        start_ = pos_ = acked_ = std::min<std::uint64_t>(h.position(), length_);
        frame_open_ = false;
        began_ = line_.now();
        stage_ = Stage::Sending;
        report_.fileBegins(name_, length_, pos_);
        return true;
      case Frame::ZSKIP:
        fileDone(FileResult::Kind::Skipped, "the receiver did not want it");
        ++index_;
        return true;
      case Frame::ZCRC:
        answerCrc(h.position());
        deadline = line_.now() + kWait;
        break;
      case Frame::ZRINIT:
        // A ZRINIT 1 second after the offer is passed over, as answering it would offer the file
        // twice; one after 3 seconds is treated like a ZNAK and costs a try.
        if (line_.now() - offered_at_ < kCrossing) break;  // it was on its way before our offer
        [[fallthrough]];
      case Frame::ZNAK:
        if (++tries > kMostTries) return stop(TransferOutcome::Kind::Failed, "the receiver does not take the file");
        sendOffer();
        deadline = line_.now() + kWait;
        break;
      case Frame::ZFIN:
      case Frame::ZABORT:
      case Frame::ZFERR: return stop(TransferOutcome::Kind::Failed, "the receiver ended the session");
      default: break;
    }
  }
}

// The order of the tests matters: the end of the file wins over everything, and a full window over
// a query. With a window of 4096, acked_ 0 and pos_ 3072, a 1024-byte subpacket reaches the limit
// and gets ZCRCW, so sending waits. since_query_ counts only streamed subpackets, the sixteenth of
// which asks for a ZACK without stopping the stream.
FrameEnd ZmodemSend::frameEnd(std::size_t size, bool last) {
  if (last) return FrameEnd::ZCRCE;
  if (!streaming_) return FrameEnd::ZCRCW;
  if (window_ > 0 && pos_ + size - acked_ >= window_) return FrameEnd::ZCRCW;
  if (++since_query_ >= kQueryEvery) {
    since_query_ = 0;
    return FrameEnd::ZCRCQ;
  }
  return FrameEnd::ZCRCG;
}

bool ZmodemSend::sendFile() {
  auto& ch = line_.link().channels;
  const int file = line_.link().file;
  for (;;) {
    // An empty file, or one resumed at its end, comes here at once and sends no ZDATA. Again means
    // that a ZRPOS has set pos_, so the loop tests it afresh.
    if (pos_ >= length_) {
      switch (endOfFile()) {
        case Ended::Done: return true;
        case Ended::Stop: return false;
        case Ended::Again: continue;
      }
    }
    out_.clear();
    if (!frame_open_) {
      zmodem::AppendBinaryHeader(out_, Header::At(Frame::ZDATA, static_cast<std::uint32_t>(pos_)), crc32_, encoder_);
      frame_open_ = true;
    }
    const std::string chunk =
        ch.readAt(file, static_cast<std::int64_t>(pos_), static_cast<std::size_t>(std::min<std::uint64_t>(block_, length_ - pos_)));
    if (chunk.empty()) {  // the file became shorter while it was sent
      length_ = pos_;
      zmodem::AppendSubpacket(out_, "", FrameEnd::ZCRCE, crc32_, encoder_);
      line_.write(out_);
      frame_open_ = false;
      continue;
    }
    const bool last = pos_ + chunk.size() >= length_;
    const FrameEnd end = frameEnd(chunk.size(), last);
    zmodem::AppendSubpacket(out_, chunk, end, crc32_, encoder_);
    line_.write(out_);
    pos_ += chunk.size();
    report_.progress(pos_);
    // After these two ends the receiver expects a header, so the next data need a new ZDATA; after
    // ZCRCG and ZCRCQ the frame goes on.
    if (end == FrameEnd::ZCRCE || end == FrameEnd::ZCRCW) frame_open_ = false;
    // Sixteen subpackets without a ZRPOS double the block, 1024 to 2048 and so on up to the limit.
    // Nothing resets block_ between files, so the next file starts with the size reached here.
    if (++good_ >= kGrowAfter && block_ < zmodem::kMaxSubpacket) {
      block_ *= 2;
      good_ = 0;
    }
    // lookBack() leaves turn_ alone when nothing has come, so a Skip left over from the previous
    // file would drop this one.
    turn_ = Turn::Go;
    if (!(end == FrameEnd::ZCRCW ? awaitAnswer() : lookBack())) return false;
    // Reposition needs no branch: pos_ has already been set back, and the next pass reads from
    // there.
    if (turn_ == Turn::Skip) {
      fileDone(FileResult::Kind::Skipped, "the receiver did not want it");
      return true;
    }
  }
}

// Between subpackets: what the receiver has sent meanwhile, without waiting for more.
bool ZmodemSend::lookBack() {
  // The limit keeps a receiver that sends without pause from holding up the data.
  for (int looks = 0; looks < kMostLooksBack; ++looks) {
    if (pending_.empty()) pending_ = line_.poll();
    if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
    if (pending_.empty()) return true;
    while (!pending_.empty()) {
      const Decoder::Event e = decoder_.next(pending_);
      if (e.kind == Decoder::Event::Kind::Cancel) return stop(TransferOutcome::Kind::CancelledByRemote);
      if (e.kind != Decoder::Event::Kind::Header) continue;
      turn_ = take(e.header);
      if (turn_ == Turn::Stop) return false;
      if (turn_ != Turn::Go) return true;
    }
  }
  return true;
}

// After a ZCRCW: the receiver's ZACK for everything sent, or what else it says.
bool ZmodemSend::awaitAnswer() {
  for (int tries = 0; tries < kMostTries; ++tries) {
    const Nanos deadline = line_.now() + kWait;
    for (;;) {
      const Wait w = waitHeader(deadline);
      if (!silenceOrCancel(w)) return false;
      if (w.kind == Wait::Kind::Silence) break;
      turn_ = take(w.header);
      if (turn_ == Turn::Stop) return false;
      if (turn_ != Turn::Go) return true;
      // A ZACK for an earlier ZCRCQ only moves acked_ on; the wait ends when everything sent is
      // confirmed.
      if (w.header.type == Frame::ZACK && w.header.position() == pos_) return true;
    }
    // No answer: everything the receiver has not confirmed goes again.
    pos_ = acked_;
    frame_open_ = false;
    turn_ = Turn::Reposition;
    return true;
  }
  return stop(TransferOutcome::Kind::Failed, "no answer from the receiver");
}

ZmodemSend::Turn ZmodemSend::take(const Header& h) {
  switch (h.type) {
    case Frame::ZRPOS: {
      const std::uint64_t p = std::min<std::uint64_t>(h.position(), length_);
      // Starting from 0, offsets 4096, 4096 and 2048 count 1, 2 and 3, and 8192 after them starts
      // again at 1. A count of 21 ends the batch, so one bad spot is not sent again without end.
      repositions_ = p <= last_reposition_ ? repositions_ + 1 : 1;
      last_reposition_ = p;
      if (repositions_ > kMostRepositions) {
        stop(TransferOutcome::Kind::Failed, "too many errors");
        return Turn::Stop;
      }
      pos_ = acked_ = p;
      frame_open_ = false;
      block_ = std::max(kSmallestBlock, block_ / 2);
      good_ = 0;
      since_query_ = 0;
      return Turn::Reposition;
    }
    case Frame::ZACK:
      // Only offsets above acked_ and up to pos_ count: a late ZACK from before a ZRPOS may lie
      // beyond pos_, and an old one must not take acked_ back. With acked_ 2000 and pos_ 5000,
      // 3000 is taken, 1500 and 6000 are not.
      if (h.position() <= pos_ && h.position() > acked_) acked_ = h.position();
      return Turn::Go;
    case Frame::ZSKIP: return Turn::Skip;
    case Frame::ZCRC: answerCrc(h.position()); return Turn::Go;
    case Frame::ZFIN:
    case Frame::ZABORT:
    case Frame::ZFERR:
      stop(TransferOutcome::Kind::Failed, "the receiver ended the session");
      return Turn::Stop;
    default: return Turn::Go;
  }
}

// The receiver's ZRINIT is taken as its word that the file is complete. Until then the ZEOF is
// repeated from out_ after each silence, so nothing called in this loop may rewrite out_.
ZmodemSend::Ended ZmodemSend::endOfFile() {
  sendBinary(Header::At(Frame::ZEOF, static_cast<std::uint32_t>(length_)));
  line_.write(out_);
  int tries = 1;
  Nanos deadline = line_.now() + kWait;
  for (;;) {
    const Wait w = waitHeader(deadline);
    if (!silenceOrCancel(w)) return Ended::Stop;
    if (w.kind == Wait::Kind::Silence) {
      if (++tries > kMostTries) {
        stop(TransferOutcome::Kind::Failed, "no answer from the receiver");
        return Ended::Stop;
      }
      line_.write(out_);
      deadline = line_.now() + kWait;
      continue;
    }
    if (w.header.type == Frame::ZRINIT) {
      fileDone(FileResult::Kind::Done);
      return Ended::Done;
    }
    if (w.header.type == Frame::ZACK) continue;
    switch (take(w.header)) {
      case Turn::Go: break;
      case Turn::Reposition: return Ended::Again;
      case Turn::Skip: fileDone(FileResult::Kind::Skipped, "the receiver did not want it"); return Ended::Done;
      case Turn::Stop: return Ended::Stop;
    }
  }
}

void ZmodemSend::answerCrc(std::uint32_t count) {
  auto& ch = line_.link().channels;
  const int file = line_.link().file;
  // With 5000 bytes in the file, a count of 2000 covers the first 2000; 0 or 9000 covers all 5000.
  const std::uint64_t n = count == 0 || count > length_ ? length_ : count;
  std::uint32_t crc = kCrc32Start;
  for (std::uint64_t at = 0; at < n;) {
    const std::string chunk =
        ch.readAt(file, static_cast<std::int64_t>(at), static_cast<std::size_t>(std::min<std::uint64_t>(kCrcChunk, n - at)));
    if (chunk.empty()) break;
    crc = Crc32Update(crc, chunk);
    at += chunk.size();
  }
  // The loop carries the uninverted running value from chunk to chunk; the inversion that finishes
  // a CRC-32 is done once, here.
  line_.write(zmodem::HexHeader(Header::At(Frame::ZCRC, ~crc)));
}

// ZFIN, the receiver's ZFIN, and "OO".
void ZmodemSend::endSession() {
  // A receiver that does not answer ZFIN does not spoil the batch: every file has its result by
  // now, so after three tries run() still reports Completed.
  for (int tries = 0; tries < 3; ++tries) {
    line_.write(zmodem::HexHeader(Header::At(Frame::ZFIN, 0)));
    const Nanos deadline = line_.now() + kWait;
    for (;;) {
      const Wait w = waitHeader(deadline);
      if (w.kind != Wait::Kind::Header || line_.cancelled()) break;
      if (w.header.type == Frame::ZFIN) {
        line_.write("OO");
        return;
      }
    }
    if (line_.cancelled()) return;
  }
}

void ZmodemSend::fileDone(FileResult::Kind kind, std::string reason) {
  line_.link().channels.close(line_.link().file);
  file_open_ = false;
  // A ZRPOS can go back to before start_, and the unsigned difference would wrap: start_ 8000 and
  // pos_ 6000 count as 0 sent.
  const std::uint64_t sent = pos_ > start_ ? pos_ - start_ : 0;
  outcome_.files.push_back(
      {kind, name_, kind == FileResult::Kind::Done ? length_ - start_ : sent, length_, line_.now() - began_, std::move(reason)});
  report_.fileEnds(outcome_.files.back());
  stage_ = Stage::Offering;
}

TransferOutcome ZmodemSend::finish(TransferOutcome::Kind kind, std::string reason) {
  stage_ = Stage::Done;
  outcome_.kind = kind;
  outcome_.reason = std::move(reason);
  return outcome_;
}

TransferOutcome ZmodemSend::abandon() {
  if (stage_ != Stage::Done) {
    line_.sendCancel();
    if (file_open_) fileDone(FileResult::Kind::Failed, "the transfer was stopped");
    finish(TransferOutcome::Kind::Failed, "the transfer was stopped");
  }
  return outcome_;
}

}  // namespace zarnok
