// A remote sending any bytes, cut anywhere, through the telnet layer: option negotiations
// without end, IAC at every boundary, subnegotiations that never close. The data that comes out
// is never more than went in, the replies stay in proportion to the input, and data sent the
// other way has every IAC doubled. The fast path (data between commands taken without libtelnet)
// gives exactly what libtelnet gives reading every byte outside the subnegotiations, data and
// replies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/modem/telnet_session.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zarnok::TelnetSession;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t step = 1 + data[0] % 17;  // pieces of this size, so IAC falls on every edge
  TelnetSession telnet;
  TelnetSession slow(false);
  std::string replies, slow_replies;
  telnet.start(&replies);
  slow.start(&slow_replies);
  std::size_t data_out = 0;
  for (std::size_t at = 0; at < input.size(); at += step) {
    const std::string_view piece = input.substr(at, step);
    std::string got, reply, slow_got, slow_reply;
    telnet.receive(piece.data(), piece.size(), &got, &reply);
    slow.receive(piece.data(), piece.size(), &slow_got, &slow_reply);
    Check(got == slow_got && reply == slow_reply);
    Check(got.size() <= piece.size());
    Check(reply.size() <= 4 * piece.size() + 16);
    data_out += got.size();
    if (at % 64 == 0) {
      std::string out, slow_out;
      telnet.send(piece, &out);
      slow.send(piece, &slow_out);
      Check(out == slow_out);
      std::size_t iacs = 0;
      for (char c : piece) iacs += c == '\xFF';
      Check(out.size() >= piece.size() + iacs && out.size() <= 2 * piece.size() + iacs);
    }
  }
  Check(data_out <= input.size());
  return 0;
}
