#include "transfer/xymodem_transfer.h"

#include <algorithm>
#include <utility>

#include "platform/error.h"
#include "transfer/received_names.h"

namespace zarnok {

namespace {

using namespace xymodem;

constexpr Nanos kSecond = kNanosPerSecond;
constexpr Nanos kStartEvery = 3 * kSecond;  // a receiver asks again for the start this often
constexpr Nanos kBlockWait = 10 * kSecond;  // for the next block, or an answer to one
constexpr Nanos kGap = 2 * kSecond;         // silence inside a block: it was cut short
constexpr Nanos kStartLimit = 60 * kSecond; // a sender waits this long for the receiver's start
constexpr int kMostStarts = 20;   // start requests without a block (a minute)
constexpr int kStartsAfterFiles = 3;  // about ten seconds
constexpr int kCrcStarts = 3;     // "C" sent before a single-file receive falls back to NAK
constexpr int kMostErrors = 10;   // damaged, lost or rejected blocks in a row
constexpr std::size_t kCompact = 64 * 1024;
constexpr std::size_t kShortTail = 896;  // a tail this short goes in 128-byte blocks

std::string BareName(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' ? name.substr(2) : name;
}

}  // namespace

// --- reading blocks and answers -----------------------------------------------------------------

bool BlockReader::fill(Nanos deadline) {
  if (empty()) {
    inbox_.clear();
    at_ = 0;
  } else if (at_ > kCompact) {
    inbox_.erase(0, at_);
    at_ = 0;
  }
  const std::string_view got = line_.read(deadline);
  inbox_.append(got);
  return !got.empty();
}

BlockReader::Got BlockReader::block(Nanos deadline, Nanos gap, Check check) {
  using Kind = Got::Kind;
  for (;;) {
    while (!empty()) {
      const char c = inbox_[at_];
      if (c == kEot) {
        ++at_;
        return {Kind::Eot, {}, c};
      }
      if (c == kCan) {
        if (at_ + 1 >= inbox_.size() && !fill(line_.now() + kSecond)) {
          ++at_;  // a CAN alone is noise
          continue;
        }
        if (inbox_[at_ + 1] == kCan) {
          at_ += 2;
          return {Kind::Cancel, {}, c};
        }
        ++at_;
        continue;
      }
      const std::size_t size = DataSizeOf(c);
      if (size == 0) {
        ++at_;  // noise between blocks
        continue;
      }
      const std::size_t whole = BlockSize(size, check);
      while (inbox_.size() - at_ < whole) {
        if (!fill(line_.now() + gap)) break;
      }
      Got got{Kind::Block, inbox_.substr(at_, whole), c};
      at_ = std::min(inbox_.size(), at_ + whole);
      return got;
    }
    if (line_.cancelled() || !fill(deadline)) return {};
  }
}

BlockReader::Got BlockReader::answer(Nanos deadline) {
  using Kind = Got::Kind;
  if (empty() && !fill(deadline)) return {};
  const char c = take();
  if (c == kCan && (!empty() || fill(line_.now() + kSecond)) && inbox_[at_] == kCan) {
    ++at_;
    return {Kind::Cancel, {}, c};
  }
  return {Kind::Other, {}, c};
}

void BlockReader::purge(Nanos quiet) {
  inbox_.clear();
  at_ = 0;
  line_.purge(quiet);
}

// --- receiving ----------------------------------------------------------------------------------

XymodemReceive::XymodemReceive(const TransferLink& link, TransferReport& report, Protocol protocol, std::string target)
    : line_(link, report), report_(report), protocol_(protocol), target_(std::move(target)), reader_(line_) {}

bool XymodemReceive::stop(TransferOutcome::Kind kind, std::string reason) {
  if (kind != TransferOutcome::Kind::CancelledByRemote && kind != TransferOutcome::Kind::Completed) line_.sendCancel();
  failFile(kind == TransferOutcome::Kind::Failed ? reason : kind == TransferOutcome::Kind::CancelledByUser ? "cancelled" : "cancelled by the sender");
  done_ = true;
  outcome_.kind = kind;
  outcome_.reason = std::move(reason);
  return false;
}

TransferOutcome XymodemReceive::run() {
  if (done_) return outcome_;
  if (!batch()) {
    if (!file_ && !openNamed()) return outcome_;
    if (receiveData()) stop(TransferOutcome::Kind::Completed);
    return outcome_;
  }
  for (;;) {
    if (!file_ && !askForBlock(0)) return outcome_;
    if (!receiveData()) return outcome_;
  }
}

// Asks for YMODEM's block 0 until one comes: false when the batch ends (an empty block 0, or
// nothing), true when it brought a file, now open.
bool XymodemReceive::askForBlock(std::uint8_t) {
  const char start = streaming() ? kStreamingStart : kCrcStart;
  for (int tries = 0; tries < kMostStarts; ++tries) {
    // A sender on a terminal may be between files in the terminal's line mode (lrzsz's sb
    // is): the request again with a carriage return reaches it there too.
    line_.write(tries == 0 ? std::string(1, start) : std::string{start, '\r'});
    const BlockReader::Got g = reader_.block(line_.now() + (tries == 0 ? kSecond : kStartEvery), kGap, Check::Crc16);
    if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
    switch (g.kind) {
      case BlockReader::Got::Kind::Silence:
      case BlockReader::Got::Kind::Other:
        // A sender on a terminal that ends as it sends its empty block 0 can lose it (lrzsz's
        // sb does): after whole files, a silence that long ends the batch.
        if (!outcome_.files.empty() && tries >= kStartsAfterFiles) {
          report_.note("The sender has gone without ending the batch");
          return stop(TransferOutcome::Kind::Completed);
        }
        continue;
      case BlockReader::Got::Kind::Cancel: return stop(TransferOutcome::Kind::CancelledByRemote);
      case BlockReader::Got::Kind::Eot:
        line_.writeByte(kAck);  // the end of the last file again: our ACK was lost
        continue;
      case BlockReader::Got::Kind::Block: break;
    }
    const JudgedBlock j = JudgeBlock(g.bytes, Check::Crc16, 0);
    if (j.verdict == JudgedBlock::Verdict::BadNumber) return stop(TransferOutcome::Kind::Failed, "the sender does not send YMODEM");
    if (j.verdict != JudgedBlock::Verdict::Good) {
      reader_.purge(kSecond);
      continue;  // the start again asks for it again
    }
    const ParsedOffer parsed = ParseFileInfo(j.data);
    if (parsed.kind == ParsedOffer::Kind::EndOfBatch) {
      line_.writeByte(kAck);
      return stop(TransferOutcome::Kind::Completed);
    }
    if (parsed.kind == ParsedOffer::Kind::Invalid) return stop(TransferOutcome::Kind::Failed, "a file came without a name");
    if (!openOffered(parsed.offer)) return false;
    line_.writeByte(kAck);
    expected_ = 1;
    any_ = false;
    return true;
  }
  return stop(TransferOutcome::Kind::Failed, "no sender started");
}

bool XymodemReceive::openOffered(const FileOffer& offer) {
  auto& ch = line_.link().channels;
  std::string name = SafeReceivedName(offer.name);
  const std::optional<FileFacts> facts = ch.fileFacts(target_ + name);
  ExistingFilePlan plan{ExistingFilePlan::Kind::FreeName, 0};
  if (!facts || facts->regular) {
    plan = PlanForExisting(facts ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(facts->length)) : std::nullopt,
                           offer.length, false);
  }
  if (plan.kind == ExistingFilePlan::Kind::FreeName) {
    const std::optional<std::string> free =
        FreeName(name, [&](const std::string& n) { return ch.fileFacts(target_ + n).has_value(); });
    if (!free) return stop(TransferOutcome::Kind::Failed, "no free name for " + name);
    report_.note("An older " + name + " is kept; this one is " + *free);
    name = *free;
  }
  name = target_ + name;
  try {
    ch.openRandom(line_.link().file, name);
  } catch (const PlatformError& error) {
    // YMODEM cannot skip a file: the batch ends here.
    return stop(TransferOutcome::Kind::Failed, name + ": " + ErrorDescription(error.number()));
  }
  file_ = File{name, offer.length, offer.modified, 0, line_.now()};
  report_.fileBegins(name, offer.length, 0);
  return true;
}

// XMODEM-CRC and XMODEM-1K: the file our user named comes into NAME.part, made empty, and
// replaces what stood under that name only once it has come whole (finishFile).
bool XymodemReceive::openNamed() {
  auto& ch = line_.link().channels;
  const std::string part = PartFileName(target_);
  if (ch.fileFacts(part)) ch.deleteFile(part);
  ch.openRandom(line_.link().file, part);
  file_ = File{part, std::nullopt, std::nullopt, 0, line_.now()};
  expected_ = 1;
  any_ = false;
  report_.fileBegins(target_, std::nullopt, 0);
  return true;
}

void XymodemReceive::write(std::string_view data) {
  File& f = *file_;
  if (f.length) data = data.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), *f.length - std::min(*f.length, f.written))));
  if (!data.empty()) line_.link().channels.writeAt(line_.link().file, static_cast<std::int64_t>(f.written), data);
  f.written += data.size();
  report_.progress(f.written);
}

// The blocks of the open file up to its EOT: true when it arrived whole.
bool XymodemReceive::receiveData() {
  const char start = streaming() ? kStreamingStart : kCrcStart;
  if (!any_) {
    if (batch() || check_ == Check::Crc16) line_.writeByte(start);
  } else if (!streaming()) {
    line_.writeByte(kNak);  // after a line fault: the block again
  }
  int errors = 0;
  int starts = 1;
  bool eot_seen = false;
  for (;;) {
    const Nanos wait = !any_ && !batch() ? kStartEvery : kBlockWait;
    const BlockReader::Got g = reader_.block(line_.now() + wait, kGap, check_);
    if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
    switch (g.kind) {
      case BlockReader::Got::Kind::Silence:
      case BlockReader::Got::Kind::Other:
        if (streaming() && any_) return stop(TransferOutcome::Kind::Failed, "the sender stopped");
        if (!any_) {
          if (++starts > kMostStarts) return stop(TransferOutcome::Kind::Failed, "no sender started");
          // A single file falls back to the checksum when "C" gets no answer.
          if (!batch() && starts > kCrcStarts) check_ = Check::Checksum;
          line_.writeByte(check_ == Check::Checksum ? kNak : start);
          continue;
        }
        if (++errors > kMostErrors) return stop(TransferOutcome::Kind::Failed, "no answer from the sender");
        line_.writeByte(kNak);
        continue;
      case BlockReader::Got::Kind::Cancel: return stop(TransferOutcome::Kind::CancelledByRemote);
      case BlockReader::Got::Kind::Eot:
        // An EOT is taken when it comes twice (a line hit can look like one), except in the
        // stream, which has no second chance.
        if (!streaming() && !eot_seen) {
          eot_seen = true;
          line_.writeByte(kNak);
          continue;
        }
        line_.writeByte(kAck);
        finishFile();
        return true;
      case BlockReader::Got::Kind::Block: break;
    }
    eot_seen = false;
    const JudgedBlock j = JudgeBlock(g.bytes, check_, expected_);
    switch (j.verdict) {
      case JudgedBlock::Verdict::Good:
        write(j.data);
        if (!streaming()) line_.writeByte(kAck);
        ++expected_;
        any_ = true;
        errors = 0;
        break;
      case JudgedBlock::Verdict::Duplicate:
        if (streaming()) return stop(TransferOutcome::Kind::Failed, "a block came twice");
        line_.writeByte(kAck);
        if (!any_ && batch()) line_.writeByte(start);  // block 0 again: its ACK was lost
        break;
      case JudgedBlock::Verdict::BadNumber: return stop(TransferOutcome::Kind::Failed, "the blocks came out of order");
      case JudgedBlock::Verdict::Damaged:
        if (streaming()) return stop(TransferOutcome::Kind::Failed, "a block was damaged");
        if (++errors > kMostErrors) return stop(TransferOutcome::Kind::Failed, "too many errors");
        reader_.purge(kSecond);
        line_.writeByte(!any_ && check_ == Check::Crc16 ? start : kNak);
        break;
    }
  }
}

void XymodemReceive::finishFile() {
  File f = *file_;
  auto& ch = line_.link().channels;
  ch.close(line_.link().file);
  file_.reset();
  if (!batch()) {
    // Should the rename fail, the file stays whole in NAME.part.
    ch.renameFile(f.name, target_);
    f.name = target_;
  }
  if (f.modified) ch.setModified(f.name, *f.modified);
  outcome_.files.push_back({FileResult::Kind::Done, f.name, f.written, f.written, line_.now() - f.began, ""});
  report_.fileEnds(outcome_.files.back());
}

// The file stays as it came: a batch's under its own name, ours in NAME.part (NAME as it was),
// which is removed when no block came.
void XymodemReceive::failFile(std::string reason) {
  if (!file_) return;
  File f = *file_;
  auto& ch = line_.link().channels;
  ch.close(line_.link().file);
  file_.reset();
  outcome_.files.push_back({FileResult::Kind::Failed, batch() ? f.name : target_, f.written, f.written,
                            line_.now() - f.began, std::move(reason)});
  report_.fileEnds(outcome_.files.back());
  if (batch()) return;
  if (f.written == 0) {
    ch.deleteFile(f.name);
  } else {
    report_.note("The blocks received so far are kept in " + f.name);
  }
}

TransferOutcome XymodemReceive::abandon() {
  if (!done_) stop(TransferOutcome::Kind::Failed, "the transfer was stopped");
  return outcome_;
}

// --- sending ------------------------------------------------------------------------------------

XymodemSend::XymodemSend(const TransferLink& link, TransferReport& report, Protocol protocol,
                         std::vector<std::string> files)
    : line_(link, report), report_(report), protocol_(protocol), files_(std::move(files)), reader_(line_) {}

bool XymodemSend::stop(TransferOutcome::Kind kind, std::string reason) {
  if (kind == TransferOutcome::Kind::CancelledByUser || kind == TransferOutcome::Kind::Failed) line_.sendCancel();
  if (file_open_) fileDone(FileResult::Kind::Failed, kind == TransferOutcome::Kind::Failed ? reason : "cancelled");
  done_ = true;
  outcome_.kind = kind;
  outcome_.reason = std::move(reason);
  return false;
}

TransferOutcome XymodemSend::run() {
  if (done_) return outcome_;
  // After a line fault the block goes again; in the stream a copy would end the transfer.
  if (stage_ == Stage::Data && streaming_ && ran_) return (stop(TransferOutcome::Kind::Failed, "the line failed"), outcome_);
  ran_ = true;
  for (; index_ < files_.size(); ++index_) {
    if (!sendFile()) return outcome_;
  }
  if (IsBatchProtocol(protocol_) && !endBatch()) return outcome_;
  stop(TransferOutcome::Kind::Completed);
  return outcome_;
}

XymodemSend::Start XymodemSend::waitStart(Nanos deadline) {
  for (;;) {
    const BlockReader::Got g = reader_.answer(deadline);
    if (line_.cancelled()) return Start::Cancel;
    if (g.kind == BlockReader::Got::Kind::Silence) return Start::None;
    if (g.kind == BlockReader::Got::Kind::Cancel) return Start::Cancel;
    if (g.byte == kCrcStart) return Start::Crc;
    if (g.byte == kStreamingStart && IsBatchProtocol(protocol_)) return Start::Streaming;
    if (g.byte == kNak) return Start::Checksum;
  }
}

bool XymodemSend::started(Start s) {
  switch (s) {
    case Start::None: return stop(TransferOutcome::Kind::Failed, "no receiver answered");
    case Start::Cancel:
      return stop(line_.cancelled() ? TransferOutcome::Kind::CancelledByUser : TransferOutcome::Kind::CancelledByRemote);
    case Start::Crc: check_ = Check::Crc16; streaming_ = false; return true;
    case Start::Streaming: check_ = Check::Crc16; streaming_ = true; return true;
    case Start::Checksum: check_ = Check::Checksum; streaming_ = false; return true;
  }
  return true;
}

bool XymodemSend::sendFile() {
  auto& ch = line_.link().channels;
  const int file = line_.link().file;
  if (stage_ == Stage::Open) {
    name_ = files_[index_];
    ch.close(file);
    std::optional<FileFacts> facts;
    try {
      facts = ch.fileFacts(name_);
      ch.openRandom(file, name_);
      length_ = static_cast<std::uint64_t>(ch.length(file));
    } catch (const PlatformError& error) {
      ch.close(file);
      outcome_.files.push_back({FileResult::Kind::Failed, name_, 0, 0, 0, ErrorDescription(error.number())});
      report_.fileEnds(outcome_.files.back());
      return true;  // the next file
    }
    file_open_ = true;
    modified_ = facts ? std::optional<std::int64_t>(facts->modified) : std::nullopt;
    offset_ = 0;
    number_ = 1;
    stage_ = Stage::Start;
  }
  if (stage_ == Stage::Start) {
    if (!started(waitStart(line_.now() + kStartLimit))) return false;
    stage_ = IsBatchProtocol(protocol_) ? Stage::BlockZero : Stage::Data;
    began_ = line_.now();
    if (stage_ == Stage::Data) report_.fileBegins(name_, length_, 0);
  }
  if (stage_ == Stage::BlockZero) {
    std::uint64_t bytes_left = 0;
    for (std::size_t i = index_; i < files_.size(); ++i) {
      const auto f = ch.fileFacts(files_[i]);
      if (f) bytes_left += static_cast<std::uint64_t>(f->length);
    }
    const std::string info = FileInfo(BareName(name_), length_, modified_, static_cast<std::uint32_t>(files_.size() - index_), bytes_left);
    go_ahead_ = false;
    if (!sendBlock(Block(0, info, info.size() > kShortData ? kLongData : kShortData, check_, '\0'), true)) return false;
    // The receiver asks for the data as it asked for block 0 (YMODEM-G's may have done so
    // instead of acknowledging it).
    if (!go_ahead_ && !started(waitStart(line_.now() + kStartLimit))) return false;
    stage_ = Stage::Data;
    began_ = line_.now();
    report_.fileBegins(name_, length_, 0);
  }
  if (stage_ == Stage::Data) {
    while (offset_ < length_) {
      const std::uint64_t left = length_ - offset_;
      const bool long_blocks = protocol_ != Protocol::XmodemCrc && check_ == Check::Crc16 && left > kShortTail;
      const std::size_t size = long_blocks ? kLongData : kShortData;
      const std::string data = ch.readAt(file, static_cast<std::int64_t>(offset_), size);
      if (data.empty()) {
        length_ = offset_;  // the file became shorter while it was sent
        break;
      }
      if (!sendBlock(Block(number_, data, size, check_), offset_ == 0)) return false;
      offset_ += data.size();
      ++number_;
      report_.progress(offset_);
    }
    stage_ = Stage::Eot;
  }
  if (stage_ == Stage::Eot) {
    if (!endOfFile()) return false;
    fileDone(FileResult::Kind::Done);
    stage_ = Stage::Open;
  }
  return true;
}

// Sends a block until the receiver takes it. In the stream nothing is waited for but a
// cancel.
bool XymodemSend::sendBlock(const std::string& block, bool first_of_file) {
  if (streaming_ && block[1] != 0) {
    line_.write(block);
    const BlockReader::Got g = reader_.answer(line_.now());
    if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
    if (g.kind == BlockReader::Got::Kind::Cancel) return stop(TransferOutcome::Kind::CancelledByRemote);
    return true;
  }
  for (int tries = 0; tries <= kMostErrors; ++tries) {
    line_.write(block);
    const Nanos deadline = line_.now() + kBlockWait;
    for (;;) {
      const BlockReader::Got g = reader_.answer(deadline);
      if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
      if (g.kind == BlockReader::Got::Kind::Silence) break;
      if (g.kind == BlockReader::Got::Kind::Cancel) return stop(TransferOutcome::Kind::CancelledByRemote);
      if (g.byte == kAck) return true;
      if (g.byte == kNak) break;
      // Until a block of the file is acknowledged, the receiver's start asks for it again;
      // YMODEM-G's start after block 0 both takes it and asks for the data.
      if (g.byte == kStreamingStart && block[1] == 0 && streaming_) {
        go_ahead_ = true;
        return true;
      }
      if (g.byte == kCrcStart && first_of_file) break;
    }
  }
  return stop(TransferOutcome::Kind::Failed, "too many errors");
}

bool XymodemSend::endOfFile() {
  for (int tries = 0; tries <= kMostErrors; ++tries) {
    line_.writeByte(kEot);
    const Nanos deadline = line_.now() + kBlockWait;
    for (;;) {
      const BlockReader::Got g = reader_.answer(deadline);
      if (line_.cancelled()) return stop(TransferOutcome::Kind::CancelledByUser);
      if (g.kind == BlockReader::Got::Kind::Silence) break;
      if (g.kind == BlockReader::Got::Kind::Cancel) return stop(TransferOutcome::Kind::CancelledByRemote);
      if (g.byte == kAck) return true;
      if (g.byte == kNak) break;
    }
  }
  return stop(TransferOutcome::Kind::Failed, "the end of the file was not acknowledged");
}

// The empty block 0 that ends a YMODEM batch, when the receiver asks for the next file.
bool XymodemSend::endBatch() {
  const Start s = waitStart(line_.now() + kStartLimit);
  if (s == Start::Cancel) return started(s);
  if (s == Start::None) return true;  // the files are all there; the receiver has gone
  const std::string empty = Block(0, "", kShortData, Check::Crc16, '\0');
  for (int tries = 0; tries < 3; ++tries) {
    line_.write(empty);
    const BlockReader::Got g = reader_.answer(line_.now() + kStartEvery);
    if (g.kind != BlockReader::Got::Kind::Other || g.byte == kAck) return true;
  }
  return true;
}

void XymodemSend::fileDone(FileResult::Kind kind, std::string reason) {
  line_.link().channels.close(line_.link().file);
  file_open_ = false;
  outcome_.files.push_back({kind, name_, offset_, length_, line_.now() - began_, std::move(reason)});
  report_.fileEnds(outcome_.files.back());
}

TransferOutcome XymodemSend::abandon() {
  if (!done_) stop(TransferOutcome::Kind::Failed, "the transfer was stopped");
  return outcome_;
}

}  // namespace zarnok
