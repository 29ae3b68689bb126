// ZMODEM on the wire: headers (hex, binary with CRC-16, binary with CRC-32), the ZDLE escape
// that keeps control characters off the line, and data subpackets with their four frame ends.
// Pure functions and a decoder that takes bytes in pieces of any size; shared by both
// directions and the fuzz target.
//
// A header is a frame type and four bytes. The bytes are a file position (least significant
// first) or flags (ZF0 last). Data subpackets follow the headers that carry data (ZFILE, ZDATA,
// ZSINIT, ZCOMMAND): the data, ZDLE and a frame end, and the CRC of data and frame end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarnok::zmodem {

inline constexpr char kZpad = '*';
inline constexpr char kZdle = 0x18;  // the escape; also CAN, five of which cancel a session
inline constexpr char kZbin = 'A';
inline constexpr char kZhex = 'B';
inline constexpr char kZbin32 = 'C';
inline constexpr char kXon = 0x11;

// The longest data subpacket taken or sent (the common 8 KiB variant).
inline constexpr std::size_t kMaxSubpacket = 8192;

enum class Frame : std::uint8_t {
  ZRQINIT = 0, ZRINIT = 1, ZSINIT = 2, ZACK = 3, ZFILE = 4, ZSKIP = 5, ZNAK = 6, ZABORT = 7,
  ZFIN = 8, ZRPOS = 9, ZDATA = 10, ZEOF = 11, ZFERR = 12, ZCRC = 13, ZCHALLENGE = 14,
  ZCOMPL = 15, ZCAN = 16, ZFREECNT = 17, ZCOMMAND = 18, ZSTDERR = 19,
};

// How a data subpacket ends: what follows it and whether the receiver answers.
enum class FrameEnd : char {
  ZCRCE = 'h',  // the frame ends; a header follows; no answer
  ZCRCG = 'i',  // more subpackets follow at once; no answer
  ZCRCQ = 'j',  // more subpackets follow; the receiver answers ZACK
  ZCRCW = 'k',  // the frame ends; the receiver answers (ZACK) before anything more is sent
};

// What a receiver says it can do (ZF0 of ZRINIT).
inline constexpr std::uint8_t kCanFullDuplex = 0x01;  // CANFDX
inline constexpr std::uint8_t kCanOverlapIo = 0x02;   // CANOVIO: takes data while writing its disk
inline constexpr std::uint8_t kCanBreak = 0x04;       // CANBRK
inline constexpr std::uint8_t kCanCrc32 = 0x20;       // CANFC32
inline constexpr std::uint8_t kEscapeControls = 0x40;  // ESCCTL: every control character escaped
inline constexpr std::uint8_t kEscapeEighthBit = 0x80;  // ESC8
// ZSINIT's ZF0: the sender wants control characters escaped (TESCCTL).
inline constexpr std::uint8_t kSenderEscapeControls = 0x40;
// ZFILE's ZF0: conversion options.
inline constexpr std::uint8_t kConvertBinary = 1;  // ZCBIN
inline constexpr std::uint8_t kConvertResume = 3;  // ZCRESUM: the sender asks to resume a file

struct Header {
  Frame type = Frame::ZRQINIT;
  std::array<std::uint8_t, 4> bytes{};  // as sent: ZP0..ZP3, which are also ZF3..ZF0

  static Header At(Frame type, std::uint32_t position);
  // ZF0 first, as the flags are usually named.
  static Header WithFlags(Frame type, std::uint8_t f0, std::uint8_t f1 = 0, std::uint8_t f2 = 0, std::uint8_t f3 = 0);
  std::uint32_t position() const;
  std::uint8_t f0() const { return bytes[3]; }
  std::uint8_t f1() const { return bytes[2]; }
  bool operator==(const Header&) const = default;
};

enum class HeaderForm { Hex, Binary16, Binary32 };

// The ZDLE escape for what one side sends: ZDLE itself, DLE, XON and XOFF (with or without
// their eighth bit), a carriage return after "@" (a network's command escape), and with
// `escapeControls` every control character.
class ZdleEncoder {
 public:
  explicit ZdleEncoder(bool escapeControls = false) { setEscapeControls(escapeControls); }
  void setEscapeControls(bool on);
  void append(std::string& out, std::string_view data);
  void appendByte(std::string& out, std::uint8_t byte);

 private:
  std::array<bool, 256> escaped_{};
  std::uint8_t last_ = 0;  // the last byte sent, for the carriage return after "@"
};

// A hex header with its line end, and the XON that frees a sender held by line noise (not
// after ZACK, which must not release a sender's flow control, nor after ZFIN).
std::string HexHeader(const Header& header);
void AppendBinaryHeader(std::string& out, const Header& header, bool crc32, ZdleEncoder& encoder);
void AppendSubpacket(std::string& out, std::string_view data, FrameEnd end, bool crc32, ZdleEncoder& encoder);

// True when data subpackets follow a header of this type.
bool CarriesData(Frame type);

// Reads the other side's bytes, in pieces of any size: it finds headers in anything around
// them, checks their CRC, and after a header that carries data reads the subpackets up to the
// one that ends the frame. Raw XON and XOFF are dropped (a sender escapes them); five CAN in a
// row cancel.
class Decoder {
 public:
  struct Event {
    enum class Kind {
      None,          // the bytes given are used up; nothing complete yet
      Header,        // `header`, `form`
      Subpacket,     // `data`, `end`: the CRC matched
      BadHeader,     // a header whose CRC or digits were wrong
      BadSubpacket,  // a subpacket whose CRC was wrong, with a bad escape, or too long
      Cancel,        // five CAN in a row
    };
    Kind kind = Kind::None;
    Header header;
    HeaderForm form = HeaderForm::Hex;
    FrameEnd end = FrameEnd::ZCRCE;
    std::string_view data;  // valid until the next call
  };

  // Takes bytes from the front of `input` until an event is complete (and returns it) or
  // `input` is used up (Kind::None).
  Event next(std::string_view& input);
  // Forgets a frame in progress and looks for the next header.
  void reset();
  // Bytes seen outside any header or subpacket so far.
  std::uint64_t noise() const { return noise_; }

 private:
  enum class State { Hunt, Pad, PadDle, HexDigits, BinaryHeader, HexTrailer, Data, DataCrc };
  Event takeByte(std::uint8_t byte);
  Event finishHex();
  Event finishBinary();
  Event finishSubpacket();
  void hunt() { state_ = State::Hunt; escaping_ = false; }

  State state_ = State::Hunt;
  HeaderForm form_ = HeaderForm::Hex;
  bool escaping_ = false;      // a ZDLE came; the escaped byte is next
  int cans_ = 0;               // CAN bytes in a row
  int trailer_ = 0;            // line-end bytes skipped after a hex header that carries data
  bool data_crc32_ = false;    // the subpackets of the frame being read
  std::string fields_;         // the header's bytes, or its hex digits
  std::string data_;           // the subpacket being read
  std::string result_;         // the data of the last subpacket returned
  std::string crc_;            // the subpacket's CRC bytes
  FrameEnd end_ = FrameEnd::ZCRCE;
  std::uint64_t noise_ = 0;
};

}  // namespace zarnok::zmodem
