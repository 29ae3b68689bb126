// YMODEM, YMODEM-G, XMODEM-CRC and XMODEM-1K, both ways.
//
// The receiver asks with "C" (CRC-16) or, for YMODEM-G, "G" (no answer per block). YMODEM's
// block 0 brings the name, length and time of each file (an empty block 0 ends the batch);
// the length cuts the last block's fill. XMODEM-CRC and XMODEM-1K carry one file, named by
// our user; their receive falls back to the checksum after three "C" without an answer, and
// goes into NAME.part, which takes NAME's place only once the file has come whole (a receive
// that fails leaves NAME as it was, and the blocks so far in NAME.part).
// YMODEM and XMODEM answer each block (ACK, or NAK for a damaged one, sent again); YMODEM-G
// cancels at any error. The senders take "C", "G" or NAK (then the checksum, in 128-byte
// blocks); the 1K senders use 128-byte blocks for a short tail. Two CAN from the other side
// cancel.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/file_offer.h"
#include "transfer/transfer_engine.h"
#include "transfer/xymodem_block.h"

namespace zarnok {

// Bytes from the line, kept between reads so that a block that arrives behind another is
// not lost.
class BlockReader {
 public:
  explicit BlockReader(TransferLine& line) : line_(line) {}
  struct Got {
    enum class Kind { Block, Eot, Cancel, Silence, Other } kind = Kind::Silence;
    std::string bytes;  // the whole block (cut short when the line fell silent in it)
    char byte = 0;      // an answer byte (Other)
  };
  // The next block, EOT or cancel, skipping anything else, until `deadline` for its first
  // byte and `gap` of silence inside it.
  Got block(Nanos deadline, Nanos gap, xymodem::Check check);
  // The next byte the other side sent, until `deadline` (0 when none came).
  Got answer(Nanos deadline);
  // Drops what is waiting and what arrives until `quiet` of silence.
  void purge(Nanos quiet);

 private:
  bool fill(Nanos deadline);
  char take() { return inbox_[at_++]; }
  bool empty() const { return at_ >= inbox_.size(); }

  TransferLine& line_;
  std::string inbox_;
  std::size_t at_ = 0;
};

class XymodemReceive {
 public:
  // `target`: the drive for YMODEM and YMODEM-G, the file's name (with its drive) for
  // XMODEM-CRC and XMODEM-1K.
  XymodemReceive(const TransferLink& link, TransferReport& report, Protocol protocol, std::string target);
  TransferOutcome run();
  TransferOutcome abandon();

 private:
  struct File {
    std::string name;
    std::optional<std::uint64_t> length;
    std::optional<std::int64_t> modified;
    std::uint64_t written = 0;
    Nanos began = 0;
  };
  bool batch() const { return IsBatchProtocol(protocol_); }
  bool streaming() const { return protocol_ == Protocol::YmodemG; }
  bool askForBlock(std::uint8_t number);
  bool openOffered(const FileOffer& offer);
  bool openNamed();
  bool receiveData();
  void write(std::string_view data);
  void finishFile();
  void failFile(std::string reason);
  bool stop(TransferOutcome::Kind kind, std::string reason = {});

  TransferLine line_;
  TransferReport& report_;
  Protocol protocol_;
  std::string target_;
  BlockReader reader_;
  xymodem::Check check_ = xymodem::Check::Crc16;
  std::optional<File> file_;
  std::uint8_t expected_ = 1;  // the next block's number
  bool any_ = false;           // a block of the file has come
  bool done_ = false;
  TransferOutcome outcome_;
};

class XymodemSend {
 public:
  // `files`: the names (with their drive); one for XMODEM-CRC and XMODEM-1K.
  XymodemSend(const TransferLink& link, TransferReport& report, Protocol protocol, std::vector<std::string> files);
  TransferOutcome run();
  TransferOutcome abandon();

 private:
  enum class Start { Crc, Streaming, Checksum, Cancel, None };
  enum class Stage { Open, Start, BlockZero, Data, Eot };
  Start waitStart(Nanos deadline);
  bool started(Start s);
  bool sendFile();
  bool sendBlock(const std::string& block, bool first_of_file);
  bool endOfFile();
  bool endBatch();
  void fileDone(FileResult::Kind kind, std::string reason = {});
  bool stop(TransferOutcome::Kind kind, std::string reason = {});

  TransferLine line_;
  TransferReport& report_;
  Protocol protocol_;
  std::vector<std::string> files_;
  BlockReader reader_;
  xymodem::Check check_ = xymodem::Check::Crc16;
  bool streaming_ = false;
  bool file_open_ = false;
  std::size_t index_ = 0;
  Stage stage_ = Stage::Open;
  std::string name_;
  std::uint64_t length_ = 0;
  std::optional<std::int64_t> modified_;
  std::uint64_t offset_ = 0;  // of the block being sent
  unsigned number_ = 1;
  bool ran_ = false;
  bool go_ahead_ = false;  // the receiver's start came with the answer to block 0
  Nanos began_ = 0;
  bool done_ = false;
  TransferOutcome outcome_;
};

}  // namespace zarnok
