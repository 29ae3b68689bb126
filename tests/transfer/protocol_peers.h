// Peers for the protocol engines on the simulated line: a ZMODEM sender and receiver that
// behave as sz and rz do, and a YMODEM/XMODEM sender and receiver as sb, rb, sx and rx do,
// each with the faults a test asks for. They see the program's bytes a line delay after it
// wrote them and answer a line delay before the program sees the answer.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "transfer/file_offer.h"
#include "transfer/transfer_crc.h"
#include "transfer/xmodem_peers.h"
#include "transfer/xymodem_block.h"
#include "transfer/zmodem_frames.h"

namespace zarnok::testing {

struct PeerFile {
  std::string name;
  std::string data;
  std::int64_t modified = 0;
};

// --- ZMODEM ---------------------------------------------------------------------------------

// A sender as sz is: ZRQINIT, then for each ZRINIT the next file (ZFILE with its information),
// its data from where ZRPOS asks, streamed in subpackets (ZCRCG, a ZCRCQ every `query_every`,
// ZCRCE at the end), ZEOF, and at last ZFIN and "OO". It answers ZCRC with the CRC of its
// file's beginning.
class ZmodemSenderPeer : public LinePeer {
 public:
  ZmodemSenderPeer(SimLine& line, Clock& clock, std::vector<PeerFile> files, Nanos delay = Millis(2))
      : LinePeer(line, clock, delay), files_(std::move(files)) {}

  void start() { send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZRQINIT, 0))); }
  void setBlock(std::size_t block) { block_ = block; }
  void setQueryEvery(int n) { query_every_ = n; }
  // Every `n`-th subpacket ends with ZCRCW, and the rest waits for its ZACK.
  void setWaitEvery(int n) { wait_every_ = n; }
  // Headers with CRC-16 even when the receiver takes CRC-32.
  void useCrc16() { force16_ = true; }
  // The data subpacket sent with this number (from 1) has a bit flipped on the line.
  void spoilSubpacket(int n) { spoiled_.insert(n); }
  // Five CAN instead of this subpacket, and nothing more.
  void cancelAtSubpacket(int n) { cancel_at_ = n; }
  // The file's information as this text instead of what the file says.
  void offerAs(std::size_t file, std::string info) { offers_[file] = std::move(info); }
  // Stops answering anything.
  void goSilent() { silent_ = true; }

  const std::vector<std::uint32_t>& positionsAsked() const { return asked_; }
  const std::vector<std::uint32_t>& crcAsked() const { return crc_asked_; }
  int acks() const { return acks_; }
  int subpacketsSent() const { return sent_subpackets_; }
  bool finished() const { return finished_; }
  bool cancelled() const { return cancelled_; }
  std::string skipped() const { return skipped_; }

 private:
  void send(const std::string& bytes) { line_.send(bytes, delay_); }
  void arrive(std::string_view bytes) override {
    if (silent_ || finished_) return;
    std::string_view in = bytes;
    for (;;) {
      const zmodem::Decoder::Event e = decoder_.next(in);
      if (e.kind == zmodem::Decoder::Event::Kind::None) return;
      if (e.kind == zmodem::Decoder::Event::Kind::Cancel) {
        cancelled_ = true;
        return;
      }
      if (e.kind == zmodem::Decoder::Event::Kind::Header) take(e.header);
    }
  }
  void take(const zmodem::Header& h) {
    using zmodem::Frame;
    switch (h.type) {
      case Frame::ZRINIT:
        crc32_ = !force16_ && (h.f0() & zmodem::kCanCrc32) != 0;
        if (current_ < files_.size() && offered_ && !eof_sent_) return;  // a repeat while it thinks
        if (eof_sent_) ++current_;
        eof_sent_ = false;
        if (current_ < files_.size()) {
          offer();
        } else if (!fin_sent_) {
          fin_sent_ = true;
          send(zmodem::HexHeader(zmodem::Header::At(Frame::ZFIN, 0)));
        }
        return;
      case Frame::ZNAK: offer(); return;
      case Frame::ZSKIP:
        skipped_ += files_[current_].name + ";";
        ++current_;
        if (current_ < files_.size()) {
          offer();
        } else {
          fin_sent_ = true;
          send(zmodem::HexHeader(zmodem::Header::At(Frame::ZFIN, 0)));
        }
        return;
      case Frame::ZRPOS:
        asked_.push_back(h.position());
        stream(h.position());
        return;
      case Frame::ZACK:
        ++acks_;
        if (waiting_ && h.position() == pos_) {
          waiting_ = false;
          stream(pos_);
        }
        return;
      case Frame::ZCRC: {
        crc_asked_.push_back(h.position());
        const std::string& d = files_[current_].data;
        const std::size_t n = h.position() == 0 ? d.size() : std::min<std::size_t>(h.position(), d.size());
        send(zmodem::HexHeader(zmodem::Header::At(Frame::ZCRC, Crc32(std::string_view(d).substr(0, n)))));
        return;
      }
      case Frame::ZFIN:
        send("OO");
        finished_ = true;
        return;
      default: return;
    }
  }
  void offer() {
    const PeerFile& f = files_[current_];
    std::string out;
    zmodem::AppendBinaryHeader(out, zmodem::Header::WithFlags(zmodem::Frame::ZFILE, 0), crc32_, encoder_);
    const auto o = offers_.find(current_);
    const std::string info =
        o != offers_.end() ? o->second : FileInfo(f.name, f.data.size(), f.modified, static_cast<std::uint32_t>(files_.size() - current_), 0);
    zmodem::AppendSubpacket(out, info, zmodem::FrameEnd::ZCRCW, crc32_, encoder_);
    send(out);
    offered_ = true;
  }
  // Everything from `from` in one go (to the next ZCRCW when it waits).
  void stream(std::uint32_t from) {
    using zmodem::FrameEnd;
    const std::string& d = files_[current_].data;
    pos_ = std::min<std::size_t>(from, d.size());
    std::string out;
    zmodem::AppendBinaryHeader(out, zmodem::Header::At(zmodem::Frame::ZDATA, static_cast<std::uint32_t>(pos_)), crc32_, encoder_);
    int in_frame = 0;
    while (pos_ < d.size()) {
      const std::string chunk = d.substr(pos_, block_);
      const bool last = pos_ + chunk.size() >= d.size();
      ++in_frame;
      FrameEnd end = FrameEnd::ZCRCG;
      if (last) {
        end = FrameEnd::ZCRCE;
      } else if (wait_every_ > 0 && in_frame % wait_every_ == 0) {
        end = FrameEnd::ZCRCW;
      } else if (query_every_ > 0 && in_frame % query_every_ == 0) {
        end = FrameEnd::ZCRCQ;
      }
      const int number = ++sent_subpackets_;
      if (number == cancel_at_) {
        send(out + std::string(5, '\x18'));
        silent_ = true;
        return;
      }
      std::string sub;
      zmodem::AppendSubpacket(sub, chunk, end, crc32_, encoder_);
      if (spoiled_.count(number) != 0) sub[sub.size() / 2] ^= 0x08;
      out += sub;
      pos_ += chunk.size();
      if (end == FrameEnd::ZCRCW) {
        waiting_ = true;
        send(out);
        return;
      }
    }
    if (d.empty() || pos_ >= d.size()) {
      if (d.empty()) out.clear();
      zmodem::AppendBinaryHeader(out, zmodem::Header::At(zmodem::Frame::ZEOF, static_cast<std::uint32_t>(d.size())), crc32_, encoder_);
      eof_sent_ = true;
    }
    send(out);
  }

  std::vector<PeerFile> files_;
  std::size_t current_ = 0;
  zmodem::Decoder decoder_;
  zmodem::ZdleEncoder encoder_;
  bool crc32_ = false;
  bool force16_ = false;
  bool offered_ = false;
  bool eof_sent_ = false;
  bool fin_sent_ = false;
  bool waiting_ = false;
  bool silent_ = false;
  bool finished_ = false;
  bool cancelled_ = false;
  std::size_t pos_ = 0;
  std::size_t block_ = 1024;
  int query_every_ = 0;
  int wait_every_ = 0;
  int sent_subpackets_ = 0;
  int cancel_at_ = 0;
  int acks_ = 0;
  std::set<int> spoiled_;
  std::map<std::size_t, std::string> offers_;
  std::vector<std::uint32_t> asked_;
  std::vector<std::uint32_t> crc_asked_;
  std::string skipped_;
};

// A receiver as rz is: ZRINIT with its capabilities, ZRPOS for each file (at an offset the
// test sets for a name, to resume), the data kept as they come, ZACK for ZCRCQ and ZCRCW,
// ZRPOS at its offset for anything damaged or out of place, ZRINIT after a whole file, ZFIN
// for ZFIN.
class ZmodemReceiverPeer : public LinePeer {
 public:
  struct Got {
    FileOffer offer;
    std::string data;
    bool whole = false;
  };
  ZmodemReceiverPeer(SimLine& line, Clock& clock, Nanos delay = Millis(2)) : LinePeer(line, clock, delay) {}

  void start(std::uint8_t flags = zmodem::kCanFullDuplex | zmodem::kCanOverlapIo | zmodem::kCanCrc32, std::uint16_t buffer = 0) {
    flags_ = flags;
    buffer_ = buffer;
    sendInit();
  }
  void resumeAt(std::string name, std::uint32_t offset) { resume_[std::move(name)] = offset; }
  void skip(std::string name) { skip_.insert(std::move(name)); }
  // Asks for the CRC of the first `n` bytes of the named file before taking it.
  void askCrc(std::string name, std::uint32_t n) { crc_[std::move(name)] = n; }
  // The data subpacket arriving with this number (from 1) was damaged on the line.
  void spoilSubpacket(int n) { spoiled_.insert(n); }
  // Five CAN (and its backspaces) after this many subpackets.
  void cancelAfter(int n) { cancel_after_ = n; }

  const std::vector<Got>& files() const { return files_; }
  const std::vector<std::size_t>& sizes() const { return sizes_; }
  const std::vector<zmodem::FrameEnd>& ends() const { return ends_; }
  const std::vector<std::uint32_t>& crcAnswers() const { return crc_answers_; }
  bool finished() const { return finished_; }
  bool cancelled() const { return cancelled_; }
  int repositions() const { return repositions_; }
  zmodem::HeaderForm dataForm() const { return data_form_; }

 private:
  enum class Expect { Nothing, Info, Data };
  void send(const std::string& bytes) { line_.send(bytes, delay_); }
  void sendInit() {
    zmodem::Header h = zmodem::Header::WithFlags(zmodem::Frame::ZRINIT, flags_);
    h.bytes[0] = static_cast<std::uint8_t>(buffer_);
    h.bytes[1] = static_cast<std::uint8_t>(buffer_ >> 8);
    send(zmodem::HexHeader(h));
  }
  void ask(std::uint32_t at) {
    ++repositions_;
    expect_ = Expect::Nothing;
    decoder_.reset();
    send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZRPOS, at)));
  }
  std::uint32_t offset() const { return static_cast<std::uint32_t>(files_.back().data.size()); }
  void arrive(std::string_view bytes) override {
    if (finished_ || cancelled_) return;
    std::string_view in = bytes;
    for (;;) {
      const zmodem::Decoder::Event e = decoder_.next(in);
      using K = zmodem::Decoder::Event::Kind;
      if (e.kind == K::None) return;
      if (e.kind == K::Cancel) {
        cancelled_ = true;
        return;
      }
      if (e.kind == K::BadHeader || e.kind == K::BadSubpacket) {
        if (!files_.empty() && !files_.back().whole) ask(offset());
        continue;
      }
      if (e.kind == K::Header) take(e.header, e.form);
      if (e.kind == K::Subpacket) subpacket(e);
      if (finished_ || cancelled_) return;
    }
  }
  void take(const zmodem::Header& h, zmodem::HeaderForm form) {
    using zmodem::Frame;
    switch (h.type) {
      case Frame::ZRQINIT: sendInit(); return;
      case Frame::ZFILE: expect_ = Expect::Info; return;
      case Frame::ZDATA:
        data_form_ = form;
        if (h.position() == offset()) {
          expect_ = Expect::Data;
        } else {
          ask(offset());
        }
        return;
      case Frame::ZEOF:
        if (!files_.empty() && h.position() == offset()) {
          files_.back().whole = true;
          sendInit();
        }
        return;
      case Frame::ZCRC:
        crc_answers_.push_back(h.position());
        ask(offset());
        return;
      case Frame::ZFIN:
        send(zmodem::HexHeader(zmodem::Header::At(Frame::ZFIN, 0)));
        finished_ = true;
        return;
      default: return;
    }
  }
  void subpacket(const zmodem::Decoder::Event& e) {
    if (expect_ == Expect::Info) {
      expect_ = Expect::Nothing;
      const ParsedOffer p = ParseFileInfo(e.data);
      if (skip_.count(p.offer.name) != 0) {
        send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZSKIP, 0)));
        return;
      }
      Got got{p.offer, {}, false};
      const auto r = resume_.find(p.offer.name);
      if (r != resume_.end()) got.data = std::string(r->second, '?');  // what it has already
      files_.push_back(got);
      if (const auto c = crc_.find(p.offer.name); c != crc_.end()) {
        send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZCRC, c->second)));
        return;
      }
      ask(offset());
      return;
    }
    if (expect_ != Expect::Data) return;
    const int number = ++arrivals_;
    if (spoiled_.count(number) != 0) {
      ask(offset());
      return;
    }
    files_.back().data.append(e.data);
    sizes_.push_back(e.data.size());
    ends_.push_back(e.end);
    if (e.end == zmodem::FrameEnd::ZCRCQ || e.end == zmodem::FrameEnd::ZCRCW) {
      send(zmodem::HexHeader(zmodem::Header::At(zmodem::Frame::ZACK, offset())));
    }
    if (e.end == zmodem::FrameEnd::ZCRCE || e.end == zmodem::FrameEnd::ZCRCW) expect_ = Expect::Nothing;
    if (cancel_after_ > 0 && number == cancel_after_) {
      send(std::string(8, '\x18') + std::string(8, '\b'));
      cancelled_ = true;
    }
  }

  std::uint8_t flags_ = 0;
  std::uint16_t buffer_ = 0;
  zmodem::Decoder decoder_;
  Expect expect_ = Expect::Nothing;
  std::map<std::string, std::uint32_t> resume_;
  std::map<std::string, std::uint32_t> crc_;
  std::set<std::string> skip_;
  std::set<int> spoiled_;
  int cancel_after_ = 0;
  int arrivals_ = 0;
  int repositions_ = 0;
  std::vector<Got> files_;
  std::vector<std::size_t> sizes_;
  std::vector<zmodem::FrameEnd> ends_;
  std::vector<std::uint32_t> crc_answers_;
  zmodem::HeaderForm data_form_ = zmodem::HeaderForm::Hex;
  bool finished_ = false;
  bool cancelled_ = false;
};

// --- YMODEM and XMODEM ------------------------------------------------------------------------

// A sender as sb and sx are: it waits for "C", "G" or NAK, sends YMODEM's block 0 (batch), the
// data in 1024-byte blocks with 128-byte ones for a short tail (or 128-byte blocks only), EOT
// until it is acknowledged, and after the batch the empty block 0. In the stream ("G") it
// waits for no ACK.
class XymodemSenderPeer : public LinePeer {
 public:
  XymodemSenderPeer(SimLine& line, Clock& clock, std::vector<PeerFile> files, bool batch, bool long_blocks = true,
                    Nanos delay = Millis(2))
      : LinePeer(line, clock, delay), files_(std::move(files)), batch_(batch), long_blocks_(long_blocks) {}
  // The block sent with this number (from 1, every send counted) has a bit flipped.
  void spoilSend(int n) { spoiled_.insert(n); }
  // Two CAN instead of this send.
  void cancelAtSend(int n) { cancel_at_ = n; }
  // Only the checksum: a "C" is not understood.
  void checksumOnly() { checksum_only_ = true; }

  bool finished() const { return finished_; }
  bool cancelled() const { return cancelled_; }
  int sends() const { return sends_; }
  const std::string& starts() const { return starts_; }

 private:
  enum class State { WaitStart, WaitZeroAck, WaitDataStart, WaitAck, WaitEotAck, WaitEndStart, WaitEndAck, Done };
  void arrive(std::string_view bytes) override {
    for (const char c : bytes) {
      if (finished_ || cancelled_) return;
      if (c == xymodem::kCan) {
        if (++cans_ >= 2) cancelled_ = true;
        continue;
      }
      cans_ = 0;
      take(c);
    }
  }
  bool isStart(char c) const {
    return c == xymodem::kNak || (!checksum_only_ && (c == xymodem::kCrcStart || c == xymodem::kStreamingStart));
  }
  void take(char c) {
    switch (state_) {
      case State::WaitStart:
        if (!isStart(c)) return;
        starts_ += c;
        check_ = c == xymodem::kNak ? xymodem::Check::Checksum : xymodem::Check::Crc16;
        streaming_ = c == xymodem::kStreamingStart;
        if (file_ >= files_.size()) {
          state_ = State::Done;
          return;
        }
        if (batch_) {
          const PeerFile& f = files_[file_];
          transmit(xymodem::Block(0, FileInfo(f.name, f.data.size(), f.modified, 1, f.data.size()), xymodem::kShortData, xymodem::Check::Crc16, '\0'));
          state_ = streaming_ ? State::WaitDataStart : State::WaitZeroAck;
        } else {
          at_ = 0;
          number_ = 1;
          nextBlock();
        }
        return;
      case State::WaitZeroAck:
        if (c == xymodem::kAck) state_ = State::WaitDataStart;
        if (c == xymodem::kNak) transmit(last_);
        return;
      case State::WaitDataStart:
        if (c != xymodem::kCrcStart && c != xymodem::kStreamingStart) return;
        at_ = 0;
        number_ = 1;
        if (streaming_) {
          while (at_ < files_[file_].data.size() && !cancelled_) nextBlock();
          if (!cancelled_) sendEot();
        } else {
          nextBlock();
        }
        return;
      case State::WaitAck:
        if (c == xymodem::kNak || (c == xymodem::kCrcStart && number_ == 2)) transmit(last_);
        if (c == xymodem::kAck) nextBlock();
        return;
      case State::WaitEotAck:
        if (c == xymodem::kNak) sendEot();
        if (c == xymodem::kAck) {
          ++file_;
          if (!batch_) {
            finished_ = true;
          } else {
            state_ = file_ < files_.size() ? State::WaitStart : State::WaitEndStart;
          }
        }
        return;
      case State::WaitEndStart:
        if (c != xymodem::kCrcStart && c != xymodem::kStreamingStart) return;
        transmit(xymodem::Block(0, "", xymodem::kShortData, xymodem::Check::Crc16, '\0'));
        state_ = State::WaitEndAck;
        return;
      case State::WaitEndAck:
        if (c == xymodem::kAck) finished_ = true;
        return;
      case State::Done: return;
    }
  }
  void nextBlock() {
    const std::string& d = files_[file_].data;
    if (at_ >= d.size()) {
      sendEot();
      return;
    }
    const bool one_k = long_blocks_ && check_ == xymodem::Check::Crc16 && d.size() - at_ > 896;
    const std::size_t size = one_k ? xymodem::kLongData : xymodem::kShortData;
    transmit(xymodem::Block(number_++, d.substr(at_, size), size, check_));
    at_ += size;
    state_ = State::WaitAck;
  }
  void sendEot() {
    state_ = State::WaitEotAck;
    line_.send(std::string(1, xymodem::kEot), delay_);
  }
  void transmit(std::string block) {
    last_ = block;
    const int n = ++sends_;
    if (n == cancel_at_) {
      line_.send("\x18\x18", delay_);
      cancelled_ = true;
      return;
    }
    if (spoiled_.count(n) != 0) block[block.size() / 2] ^= 0x04;
    line_.send(block, delay_);
  }

  std::vector<PeerFile> files_;
  bool batch_;
  bool long_blocks_;
  bool checksum_only_ = false;
  State state_ = State::WaitStart;
  xymodem::Check check_ = xymodem::Check::Crc16;
  bool streaming_ = false;
  std::size_t file_ = 0;
  std::size_t at_ = 0;
  unsigned number_ = 1;
  std::string last_;
  int sends_ = 0;
  int cans_ = 0;
  int cancel_at_ = 0;
  std::set<int> spoiled_;
  std::string starts_;
  bool finished_ = false;
  bool cancelled_ = false;
};

// A receiver as rb and rx are: it asks with `start` ("C", "G" or NAK), takes block 0 (batch)
// and the blocks after it, answers ACK (none in the stream), NAK for a damaged block, ACK for
// EOT, and asks for the next block 0.
class XymodemReceiverPeer : public LinePeer {
 public:
  struct Got {
    FileOffer offer;
    std::string data;
  };
  XymodemReceiverPeer(SimLine& line, Clock& clock, bool batch, char start, Nanos delay = Millis(2))
      : LinePeer(line, clock, delay), batch_(batch), start_(start), expected_(batch ? 0 : 1) {}
  void begin() {
    later(Millis(10), [this] { answer(start_); });
  }
  // The block arriving with this number (from 1) was damaged.
  void spoilArrival(int n) { spoiled_.insert(n); }

  const std::vector<Got>& files() const { return files_; }
  // The first byte (SOH or STX) and data size of every block that arrived.
  const std::vector<std::size_t>& blockSizes() const { return sizes_; }
  bool finished() const { return finished_; }
  int naks() const { return naks_; }

 private:
  void answer(char c) { line_.send(std::string(1, c), delay_); }
  xymodem::Check check() const { return start_ == xymodem::kNak ? xymodem::Check::Checksum : xymodem::Check::Crc16; }
  void arrive(std::string_view bytes) override {
    for (const char c : bytes) {
      if (finished_) return;
      if (gathered_.empty()) {
        if (c == xymodem::kEot) {
          answer(xymodem::kAck);
          if (!batch_) {
            finished_ = true;
            return;
          }
          expected_ = 0;
          answer(start_);
          continue;
        }
        if (xymodem::DataSizeOf(c) == 0) continue;
      }
      gathered_ += c;
      if (gathered_.size() == xymodem::BlockSize(xymodem::DataSizeOf(gathered_[0]), check())) judge();
    }
  }
  void judge() {
    const int n = ++arrivals_;
    const std::uint8_t number = static_cast<std::uint8_t>(gathered_[1]);
    xymodem::JudgedBlock j = xymodem::JudgeBlock(gathered_, check(), expected_);
    if (spoiled_.count(n) != 0) j.verdict = xymodem::JudgedBlock::Verdict::Damaged;
    const std::size_t size = xymodem::DataSizeOf(gathered_[0]);
    const std::string data = gathered_.substr(3, size);
    gathered_.clear();
    if (j.verdict == xymodem::JudgedBlock::Verdict::Damaged) {
      ++naks_;
      answer(xymodem::kNak);
      return;
    }
    if (j.verdict != xymodem::JudgedBlock::Verdict::Good) {
      answer(xymodem::kAck);
      return;
    }
    ++expected_;
    if (batch_ && number == 0) {
      const ParsedOffer p = ParseFileInfo(data);
      answer(xymodem::kAck);
      if (p.kind == ParsedOffer::Kind::EndOfBatch) {
        finished_ = true;
        return;
      }
      files_.push_back({p.offer, {}});
      answer(start_);
      return;
    }
    if (files_.empty()) files_.push_back({});
    sizes_.push_back(size);
    files_.back().data += data;
    if (start_ != xymodem::kStreamingStart) answer(xymodem::kAck);
  }

  bool batch_;
  char start_;
  std::uint8_t expected_;
  std::string gathered_;
  int arrivals_ = 0;
  int naks_ = 0;
  std::set<int> spoiled_;
  std::vector<Got> files_;
  std::vector<std::size_t> sizes_;
  bool finished_ = false;
};

}  // namespace zarnok::testing
