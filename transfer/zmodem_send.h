// The ZMODEM send: one batch of files, each offered with its name, length and time (ZFILE),
// its data from where the receiver asks (ZRPOS) in subpackets sized to the line: 1 KiB at
// first, up to 8 KiB while errors are rare, smaller again after one. A receiver that can take
// data while it writes (full duplex, overlapped I/O, no buffer size) gets them streamed (ZCRCG)
// with a ZCRCQ now and then; one that gives a buffer size gets no more than that unanswered
// (ZCRCW at its end); any other gets each subpacket answered. ZRPOS goes back and sends
// again, ZSKIP skips the file, ZCRC is answered with the CRC of the file's beginning (for a
// receiver that resumes).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "transfer/transfer_engine.h"
#include "transfer/zmodem_frames.h"

namespace zarnok {

class ZmodemSend {
 public:
  // `files`: the names (with their drive) in the order they are sent.
  ZmodemSend(const TransferLink& link, TransferReport& report, std::vector<std::string> files);

  // Runs the batch until it ends. Run again after a line error has left it, it goes on from
  // the last offset the receiver confirmed.
  TransferOutcome run();
  // After an error ended the batch outside: the receiver is told to stop.
  TransferOutcome abandon();

 private:
  enum class Stage { Greeting, Offering, Sending, Ending, Done };
  // What a header from the receiver means for the data being sent.
  enum class Turn { Go, Reposition, Skip, Stop };
  enum class Ended { Done, Again, Stop };

  struct Wait {
    enum class Kind { Header, Cancel, Silence } kind = Kind::Silence;
    zmodem::Header header;
  };

  Wait waitHeader(Nanos deadline);
  bool stop(TransferOutcome::Kind kind, std::string reason = {});
  bool silenceOrCancel(const Wait& w);
  bool greet();
  void measureBatch();
  bool openNext();
  void sendOffer();
  bool offer();
  zmodem::FrameEnd frameEnd(std::size_t size, bool last);
  bool sendFile();
  Ended endOfFile();
  void endSession();
  Turn take(const zmodem::Header& h);
  bool lookBack();
  bool awaitAnswer();
  void answerCrc(std::uint32_t count);
  void sendBinary(const zmodem::Header& h);
  void fileDone(FileResult::Kind kind, std::string reason = {});
  TransferOutcome finish(TransferOutcome::Kind kind, std::string reason = {});

  TransferLine line_;
  TransferReport& report_;
  std::vector<std::string> files_;
  std::vector<std::uint64_t> sizes_;  // of every file, for what is left of the batch
  std::size_t index_ = 0;  // the file being sent
  Stage stage_ = Stage::Greeting;
  bool ran_ = false;
  zmodem::Decoder decoder_;
  zmodem::ZdleEncoder encoder_;
  std::string_view pending_;
  std::string out_;

  // What the receiver said it can do.
  bool crc32_ = false;
  bool streaming_ = false;
  std::uint32_t window_ = 0;  // its buffer size: no more unanswered than this (0: no limit)

  // The file being sent.
  std::string name_;
  std::uint64_t length_ = 0;
  std::optional<std::int64_t> modified_;
  std::uint64_t pos_ = 0;    // the next byte to send
  std::uint64_t acked_ = 0;  // the receiver has everything before this
  std::uint64_t start_ = 0;  // where the receiver first asked for data
  bool frame_open_ = false;
  bool file_open_ = false;
  Nanos offered_at_ = 0;
  Nanos began_ = 0;
  std::size_t block_ = 1024;
  int good_ = 0;           // subpackets since the last error
  int since_query_ = 0;    // subpackets since the last ZCRCQ
  int repositions_ = 0;    // ZRPOS in a row without progress
  std::uint64_t last_reposition_ = 0;
  Turn turn_ = Turn::Go;
  TransferOutcome outcome_;
};

}  // namespace zarnok
