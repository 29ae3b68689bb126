// Any bytes at all, cut into pieces anywhere, through the ZMODEM decoder: it never reads past
// what it was given, keeps no subpacket longer than 8 KiB, and what it reports is sound: a
// header read back and sent again reads the same, and a subpacket's data sent again as a
// subpacket with the same frame end come back the same.
//
// Input: the first byte sets the piece size; the rest is the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/zmodem_frames.h"

namespace {

using namespace zarnok::zmodem;

void Check(bool ok) {
  if (!ok) std::abort();
}

// `bytes` in one piece: the events it gives, for a round trip.
Decoder::Event DecodeOne(const std::string& bytes) {
  Decoder d;
  std::string_view in(bytes);
  Decoder::Event e;
  do {
    e = d.next(in);
  } while (e.kind != Decoder::Event::Kind::None && e.kind != Decoder::Event::Kind::Header &&
           e.kind != Decoder::Event::Kind::Subpacket);
  return e;
}

void CheckRoundTrip(const Decoder::Event& e) {
  using Kind = Decoder::Event::Kind;
  if (e.kind == Kind::Header) {
    const Decoder::Event again = DecodeOne(HexHeader(e.header));
    Check(again.kind == Kind::Header && again.header == e.header);
  }
  if (e.kind == Kind::Subpacket) {
    Check(e.data.size() <= kMaxSubpacket);
    for (const bool crc32 : {false, true}) {
      ZdleEncoder encoder(true);
      std::string wire;
      AppendBinaryHeader(wire, Header::At(Frame::ZDATA, 0), crc32, encoder);
      AppendSubpacket(wire, e.data, e.end, crc32, encoder);
      Decoder d;
      std::string_view in(wire);
      Check(d.next(in).kind == Kind::Header);
      const Decoder::Event sub = d.next(in);
      Check(sub.kind == Kind::Subpacket && sub.data == e.data && sub.end == e.end && in.empty());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
  Decoder decoder;
  for (std::size_t at = 0; at < line.size(); at += piece) {
    std::string_view in = line.substr(at, piece);
    for (;;) {
      const std::size_t before = in.size();
      const Decoder::Event e = decoder.next(in);
      Check(in.size() <= before);
      if (e.kind == Decoder::Event::Kind::None) {
        Check(in.empty());
        break;
      }
      CheckRoundTrip(e);
    }
  }
  return 0;
}
