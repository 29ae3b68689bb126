// ZMODEM's invitations in received text: a sender's ZRQINIT ("**", ZDLE, "B00") asks us to
// receive, a receiver's ZRINIT ("**", ZDLE, "B01") waits for us to send. They are found in the
// text as it comes, chunk by chunk, also when one is cut between two chunks.
#pragma once

#include <cstddef>
#include <string_view>

namespace zarnok {

class ZmodemStartScanner {
 public:
  // `matched`: what an earlier scanner had matched at the end of the last chunk.
  explicit ZmodemStartScanner(std::size_t matched = 0) : matched_(matched) {}
  struct Found {
    enum class Kind { None, SenderStart, ReceiverStart };
    Kind kind = Kind::None;
    std::size_t begin = 0;  // where in this chunk the header begins (0 when it began before it)
    std::size_t end = 0;    // just after the bytes that made it known
  };
  // Looks through the next chunk of received text; finds the first invitation in it.
  Found scan(std::string_view chunk);
  // Forgets a header cut at the end of the last chunk.
  void reset() { matched_ = 0; }
  std::size_t matched() const { return matched_; }

 private:
  std::size_t matched_ = 0;  // bytes of "**", ZDLE, "B0" matched so far at the end of the last chunk
};

}  // namespace zarnok
