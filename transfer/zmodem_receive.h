// The ZMODEM receive: the names come from the sender, the files go to one drive.
//
// It offers full duplex, overlapped I/O and CRC-32 (ZRINIT), reads every header form and the
// subpackets of every frame end, writes each good subpacket at once, and answers any damage
// with ZRPOS at the last good offset. A received name is made safe; an existing file is never
// overwritten: a shorter one that the sender confirms (ZCRC) is the beginning of its file is
// resumed, anything else makes room with a free name. The length and time sent are applied.
// Five CAN from the sender end it; cancel() from our side sends the cancel sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "transfer/file_offer.h"
#include "transfer/transfer_engine.h"
#include "transfer/zmodem_frames.h"

namespace zarnok {

class ZmodemReceive {
 public:
  // `drive` ("B:") is where the files go.
  ZmodemReceive(const TransferLink& link, TransferReport& report, std::string drive);

  // Bytes of the sender's that were read from the line before the receive began.
  void takeFirst(std::string bytes) { first_ = std::move(bytes); }
  // Runs the session until it ends. Run again after a line error has left it, it goes on
  // where it was (ZRPOS at the last good offset, or ZRINIT between files).
  TransferOutcome run();
  // After an error ended the session outside: the sender is told to stop and the file is
  // closed as it stands (it can be resumed later). Returns what had been done.
  TransferOutcome abandon();

 private:
  struct File {
    std::string name;  // with the drive
    std::uint64_t offset = 0;  // bytes in the file, all good
    std::uint64_t start = 0;   // where this transfer's data began
    std::optional<std::uint64_t> length;
    std::optional<std::int64_t> modified;
    Nanos began = 0;
  };
  enum class Expect { Nothing, FileInfo, InitData, Data, CommandData };

  zmodem::Decoder::Event nextEvent();
  void sendHeader(const zmodem::Header& header);
  void sendInit();
  void askFrom(std::uint64_t offset);
  void handleHeader(const zmodem::Decoder::Event& e);
  void handleSubpacket(const zmodem::Decoder::Event& e);
  void offered(std::string_view info);
  void decide(bool resume);
  std::uint32_t localCrc(std::uint64_t length);
  void finishFile();
  void closeFile();
  void failFile(std::string reason);
  bool damage();
  bool timedOut();
  void endSession();
  TransferOutcome fail(std::string reason);
  TransferOutcome finish(TransferOutcome::Kind kind, std::string reason = {});

  TransferLine line_;
  TransferReport& report_;
  std::string drive_;
  zmodem::Decoder decoder_;
  std::string first_;
  std::string_view pending_;  // read from the line, not yet decoded
  Expect expect_ = Expect::Nothing;
  bool started_ = false;
  bool ended_ = false;
  bool discarding_ = true;  // data are not taken until a ZDATA at our offset
  std::optional<File> file_;
  // A file offered under a name that is taken by a shorter file: the sender is asked for the
  // CRC of that many bytes.
  std::optional<FileOffer> checking_;
  std::string checking_name_;
  std::uint64_t checking_length_ = 0;
  int errors_ = 0;    // damage since the last good data
  int timeouts_ = 0;  // waits in a row that ended with nothing
  int crc_asks_ = 0;
  bool crc_unanswered_ = false;
  Nanos asked_at_ = 0;  // when the last ZRPOS went out
  TransferOutcome outcome_;
};

}  // namespace zarnok
