/*
 * Turns ZMODEM headers and data subpackets into line bytes and back. The encoding half adds a CRC
 * to a header's five raw bytes and writes them as hex digits or through a ZdleEncoder, which
 * remembers the last byte sent and so has to be kept from call to call. The decoding half is a
 * state machine: next() feeds takeByte(), which gathers bytes in members until finishHex(),
 * finishBinary() or finishSubpacket() checks the CRC. A header that carries data leads on to the
 * subpacket states and sets their CRC width; damage sends the decoder back to look for a header.
 */
#include "transfer/zmodem_frames.h"

#include "transfer/transfer_crc.h"

namespace zarnok::zmodem {

namespace {

constexpr std::string_view kHexDigits = "0123456789abcdef";
constexpr std::uint8_t kRubout0 = 'l';  // ZRUB0: an escaped 0x7F
constexpr std::uint8_t kRubout1 = 'm';  // ZRUB1: an escaped 0xFF

bool IsFlowControl(std::uint8_t b) {
  const std::uint8_t low = b & 0x7F;
  return low == 0x11 || low == 0x13;
}

int HexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHex(std::string& out, std::uint8_t byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 0x0F];
}

// The type and the four bytes in wire order, before any hex or ZDLE encoding: the five bytes that
// a header's CRC covers.
std::string HeaderBytes(const Header& h) {
  std::string raw(1, static_cast<char>(h.type));
  for (const std::uint8_t b : h.bytes) raw += static_cast<char>(b);
  return raw;
}

// Needs at least five bytes and ignores the CRC bytes after them. The type is cast as it comes, so
// a value outside the named frames is possible and a switch on it needs a default.
Header HeaderOf(std::string_view raw) {
  Header h;
  h.type = static_cast<Frame>(static_cast<std::uint8_t>(raw[0]));
  for (std::size_t i = 0; i < 4; ++i) h.bytes[i] = static_cast<std::uint8_t>(raw[i + 1]);
  return h;
}

// CRC-16 travels high byte first and CRC-32 low byte first: the bytes 12 34 give 0x1234 here,
// while 78 56 34 12 give 0x12345678 in Little32.
std::uint16_t Big16(std::string_view two) {
  return static_cast<std::uint16_t>((static_cast<std::uint8_t>(two[0]) << 8) | static_cast<std::uint8_t>(two[1]));
}

std::uint32_t Little32(std::string_view four) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(four[static_cast<std::size_t>(i)]);
  return v;
}

Decoder::Event Report(Decoder::Event::Kind kind) {
  Decoder::Event e;
  e.kind = kind;
  return e;
}

bool IsFrameEnd(std::uint8_t c) { return c >= 'h' && c <= 'k'; }

// What one byte after the ZDLE escape or outside it stands for.
struct Decoded {
  enum class Kind { Pending, Byte, End, Bad } kind = Kind::Pending;
  std::uint8_t value = 0;
};

// Reverses the XOR with 0x40 done by ZdleEncoder: 0x18 arrives as ZDLE 0x58, and 0x58 & 0x60 is
// 0x40, so it turns back into 0x18. The frame ends 'h' to 'k' have both bits of 0x60 set and
// cannot be confused with that. 0x7F and 0xFF need codes of their own, since the XOR would make
// them 0x3F and 0xBF, which the mask test refuses.
Decoded Unescape(std::uint8_t c) {
  if (IsFrameEnd(c)) return {Decoded::Kind::End, c};
  if (c == kRubout0) return {Decoded::Kind::Byte, 0x7F};
  if (c == kRubout1) return {Decoded::Kind::Byte, 0xFF};
  if ((c & 0x60) == 0x40) return {Decoded::Kind::Byte, static_cast<std::uint8_t>(c ^ 0x40)};
  return {Decoded::Kind::Bad, c};
}

}  // namespace

// Least significant byte first: position 0x00012345 is stored as 45 23 01 00.
Header Header::At(Frame type, std::uint32_t position) {
  Header h;
  h.type = type;
  for (std::size_t i = 0; i < 4; ++i) h.bytes[i] = static_cast<std::uint8_t>(position >> (8 * i));
  return h;
}

Header Header::WithFlags(Frame type, std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint8_t f3) {
  Header h;
  h.type = type;
  h.bytes = {f3, f2, f1, f0};
  return h;
}

// Each byte is widened before its shift; as a promoted int, a byte of 0x80 or more shifted by 24
// would run into the sign bit.
std::uint32_t Header::position() const {
  return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
         static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

bool CarriesData(Frame type) {
  return type == Frame::ZFILE || type == Frame::ZDATA || type == Frame::ZSINIT || type == Frame::ZCOMMAND;
}

// --- encoding ---------------------------------------------------------------------------------

void ZdleEncoder::setEscapeControls(bool on) {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<std::uint8_t>(b);
    const std::uint8_t low = c & 0x7F;
    // 0x10, 0x11 and 0x13 match with either eighth bit, but 0x18 only exactly, just as the decoder
    // takes only 0x18 for the escape. With `on`, the mask adds 0x00 to 0x1F and 0x80 to 0x9F.
    escaped_[c] = low == 0x10 || low == 0x11 || low == 0x13 || c == 0x18 || (on && (c & 0x60) == 0);
  }
}

void ZdleEncoder::appendByte(std::string& out, std::uint8_t c) {
  // A carriage return after "@" is a packet network's command escape: it goes out escaped.
  if (escaped_[c] || ((c & 0x7F) == '\r' && (last_ & 0x7F) == '@')) {
    out += kZdle;
    c ^= 0x40;
  }
  out += static_cast<char>(c);
  // The byte as it went out, after the XOR: a carriage return escaped behind "@" leaves 'M' here
  // (0x0D ^ 0x40 = 0x4D).
  last_ = c;
}

void ZdleEncoder::append(std::string& out, std::string_view data) {
  for (const char c : data) appendByte(out, static_cast<std::uint8_t>(c));
}

std::string HexHeader(const Header& h) {
  const std::string raw = HeaderBytes(h);
  std::string out = {kZpad, kZpad, kZdle, kZhex};
  for (const char c : raw) AppendHex(out, static_cast<std::uint8_t>(c));
  const std::uint16_t crc = Crc16(raw);
  AppendHex(out, static_cast<std::uint8_t>(crc >> 8));
  AppendHex(out, static_cast<std::uint8_t>(crc));
  out += '\r';
  out += static_cast<char>(0x8A);  // a line feed with its eighth bit, as is usual
  if (h.type != Frame::ZACK && h.type != Frame::ZFIN) out += kXon;
  return out;
}

// The lead-in is written raw because the decoder knows it by its plain bytes. The CRC is taken
// before escaping, so the encoder's settings do not affect it.
void AppendBinaryHeader(std::string& out, const Header& h, bool crc32, ZdleEncoder& encoder) {
  const std::string raw = HeaderBytes(h);
  out += kZpad;
  out += kZdle;
  out += crc32 ? kZbin32 : kZbin;
  encoder.append(out, raw);
  if (crc32) {
    const std::uint32_t crc = Crc32(raw);
    for (int i = 0; i < 4; ++i) encoder.appendByte(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    const std::uint16_t crc = Crc16(raw);
    encoder.appendByte(out, static_cast<std::uint8_t>(crc >> 8));
    encoder.appendByte(out, static_cast<std::uint8_t>(crc));
  }
}

// The caller must keep `data` within kMaxSubpacket: nothing is split here, and the decoder refuses
// a longer subpacket.
void AppendSubpacket(std::string& out, std::string_view data, FrameEnd end, bool crc32, ZdleEncoder& encoder) {
  encoder.append(out, data);
  const auto e = static_cast<std::uint8_t>(end);
  // This pair bypasses the encoder, since an escape followed by 'h' to 'k' is how the decoder
  // tells the end from data.
  out += kZdle;
  out += static_cast<char>(e);
  if (crc32) {
    // The frame end is covered too, so damage to it shows. The complement comes after that last
    // byte, hence the separate steps.
    const std::uint32_t crc = ~Crc32Byte(Crc32Update(kCrc32Start, data), e);
    for (int i = 0; i < 4; ++i) encoder.appendByte(out, static_cast<std::uint8_t>(crc >> (8 * i)));
  } else {
    const std::uint16_t crc = Crc16Byte(Crc16(data), e);
    encoder.appendByte(out, static_cast<std::uint8_t>(crc >> 8));
    encoder.appendByte(out, static_cast<std::uint8_t>(crc));
  }
}

// --- decoding ---------------------------------------------------------------------------------

void Decoder::reset() {
  // cans_ stays, so a run of CAN can span a reset, and noise_ goes on counting. result_ is kept as
  // well, so data already handed out survive.
  hunt();
  data_.clear();
  fields_.clear();
}

// Stops right after the byte that completes an event. The rest stays in `input`, so the caller can
// act on the event, or even reset the decoder, before the following bytes are read.
Decoder::Event Decoder::next(std::string_view& input) {
  while (!input.empty()) {
    const auto b = static_cast<std::uint8_t>(input.front());
    input.remove_prefix(1);
    Event e = takeByte(b);
    if (e.kind != Event::Kind::None) return e;
  }
  return {};
}

Decoder::Event Decoder::takeByte(std::uint8_t b) {
  using Kind = Event::Kind;
  // Counted in every state. An ordinary escape is one CAN followed by some other byte, which sets
  // the count back to zero.
  if (b == 0x18) {
    if (++cans_ >= 5) {
      cans_ = 0;
      reset();
      return Report(Kind::Cancel);
    }
  } else {
    cans_ = 0;
  }
  // A flow-control byte in the stream is the line's, never the sender's: it escapes its own.
  if (IsFlowControl(b)) return {};

  switch (state_) {
    case State::Hunt:
      if ((b & 0x7F) == kZpad) {
        state_ = State::Pad;
      } else {
        ++noise_;
      }
      return {};
    case State::Pad:
      if ((b & 0x7F) == kZpad) return {};
      if (b == 0x18) {
        state_ = State::PadDle;
      } else {
        ++noise_;
        hunt();
      }
      return {};
    case State::PadDle:
      fields_.clear();
      switch (b & 0x7F) {
        case kZhex: state_ = State::HexDigits; form_ = HeaderForm::Hex; return {};
        case kZbin: state_ = State::BinaryHeader; form_ = HeaderForm::Binary16; return {};
        case kZbin32: state_ = State::BinaryHeader; form_ = HeaderForm::Binary32; return {};
        case kZpad: state_ = State::Pad; return {};
        default:
          if (b != 0x18) hunt();  // ZDLE ZDLE: part of a run of CAN
          return {};
      }
    case State::HexDigits: {
      const auto c = static_cast<std::uint8_t>(b & 0x7F);
      if (HexValue(c) < 0) {
        hunt();
        // The '*' may open the next header. Hunting from the byte after it would miss a header
        // that has just one pad byte.
        if (c == kZpad) state_ = State::Pad;
        return Report(Kind::BadHeader);
      }
      fields_ += static_cast<char>(c);
      // Seven bytes of two digits each: the type, four header bytes and the CRC-16.
      return fields_.size() == 14 ? finishHex() : Event{};
    }
    case State::HexTrailer:
      // The line end after a hex header that data follows: CR LF, or LF alone.
      if ((b & 0x7F) == '\r' && trailer_ == 0) {
        trailer_ = 1;
        return {};
      }
      // Set before the byte is judged: one that is no line feed leaves this switch and is handled
      // as data below.
      state_ = State::Data;
      if ((b & 0x7F) == '\n') return {};
      break;  // the first byte of the data
    default: break;
  }

  // The ZDLE-escaped states: a binary header, a subpacket and its CRC.
  Decoded d;
  if (escaping_) {
    if (b == 0x18) return {};  // ZDLE ZDLE: a run of CAN, counted above
    escaping_ = false;
    d = Unescape(b);
  } else if (b == 0x18) {
    escaping_ = true;
    return {};
  } else {
    d = {Decoded::Kind::Byte, b};
  }

  switch (state_) {
    case State::BinaryHeader:
      if (d.kind != Decoded::Kind::Byte) {
        hunt();
        return Report(Kind::BadHeader);
      }
      fields_ += static_cast<char>(d.value);
      return fields_.size() == (form_ == HeaderForm::Binary32 ? 9u : 7u) ? finishBinary() : Event{};
    case State::Data:
      if (d.kind == Decoded::Kind::End) {
        end_ = static_cast<FrameEnd>(d.value);
        crc_.clear();
        state_ = State::DataCrc;
        return {};
      }
      // Exactly 8192 bytes are allowed. One more is refused, while a frame end at that point has
      // been taken above.
      if (d.kind == Decoded::Kind::Bad || data_.size() >= kMaxSubpacket) {
        reset();
        return Report(Kind::BadSubpacket);
      }
      data_ += static_cast<char>(d.value);
      return {};
    case State::DataCrc:
      if (d.kind != Decoded::Kind::Byte) {
        reset();
        return Report(Kind::BadSubpacket);
      }
      crc_ += static_cast<char>(d.value);
      return crc_.size() == (data_crc32_ ? 4u : 2u) ? finishSubpacket() : Event{};
    default: return {};
  }
}

Decoder::Event Decoder::finishHex() {
  std::string raw;
  for (std::size_t i = 0; i < 14; i += 2) {
    raw += static_cast<char>(HexValue(static_cast<std::uint8_t>(fields_[i])) << 4 |
                             HexValue(static_cast<std::uint8_t>(fields_[i + 1])));
  }
  // A failed CRC and a header without data both end in hunting; a header that carries data
  // overrides this below.
  hunt();
  if (Crc16(std::string_view(raw).substr(0, 5)) != Big16(std::string_view(raw).substr(5))) {
    return Report(Event::Kind::BadHeader);
  }
  Event e = Report(Event::Kind::Header);
  e.header = HeaderOf(raw);
  e.form = HeaderForm::Hex;
  if (CarriesData(e.header.type)) {
    state_ = State::HexTrailer;
    trailer_ = 0;
    data_crc32_ = false;
    data_.clear();
  }
  return e;
}

Decoder::Event Decoder::finishBinary() {
  const std::string_view raw(fields_);
  const bool crc32 = form_ == HeaderForm::Binary32;
  const bool ok = crc32 ? Crc32(raw.substr(0, 5)) == Little32(raw.substr(5)) : Crc16(raw.substr(0, 5)) == Big16(raw.substr(5));
  // hunt() does not touch fields_, which matters because `raw` is a view of it.
  hunt();
  if (!ok) return Report(Event::Kind::BadHeader);
  Event e = Report(Event::Kind::Header);
  e.header = HeaderOf(raw);
  e.form = form_;
  if (CarriesData(e.header.type)) {
    state_ = State::Data;
    data_crc32_ = crc32;
    data_.clear();
  }
  return e;
}

Decoder::Event Decoder::finishSubpacket() {
  const auto e = static_cast<std::uint8_t>(end_);
  const bool ok = data_crc32_ ? ~Crc32Byte(Crc32Update(kCrc32Start, data_), e) == Little32(crc_)
                              : Crc16Byte(Crc16(data_), e) == Big16(crc_);
  if (!ok) {
    reset();
    return Report(Event::Kind::BadSubpacket);
  }
  Event ev = Report(Event::Kind::Subpacket);
  ev.end = end_;
  // The data stay where they are until the next call; the next subpacket starts afresh.
  result_.swap(data_);
  data_.clear();
  ev.data = result_;
  // After these two a header comes next. After ZCRCG and ZCRCQ another subpacket of the same frame
  // follows, with the same CRC width.
  if (end_ == FrameEnd::ZCRCE || end_ == FrameEnd::ZCRCW) {
    hunt();
  } else {
    state_ = State::Data;
  }
  return ev;
}

}  // namespace zarnok::zmodem
