/*
 * Steps one matcher through received text byte by byte; its count outlives the call, so a header
 * split between chunks is still found.
 */
#include "transfer/zmodem_start.h"

namespace zarnok {

namespace {

constexpr std::string_view kPrefix = "**\x18" "B0";

}  // namespace

ZmodemStartScanner::Found ZmodemStartScanner::scan(std::string_view chunk) {
  std::size_t begin = 0;
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const char c = chunk[i];
    if (matched_ == kPrefix.size()) {
      matched_ = 0;
      if (c == '0' || c == '1') {
        return {c == '0' ? Found::Kind::SenderStart : Found::Kind::ReceiverStart, begin, i + 1};
      }
    }
    if (c == kPrefix[matched_]) {
      if (matched_ == 0) begin = i;
      ++matched_;
    } else if (c == '*') {
      // More stars: the header begins at the last two of them.
      if (matched_ == 2) {
        // With two stars matched, a third keeps the count at 2 and only moves the start: in "***"
        // begin goes from 0 to 1.
        begin = i >= 1 ? i - 1 : 0;
      } else {
        matched_ = 1;
        begin = i;
      }
    } else {
      matched_ = 0;
    }
  }
  return {};
}

}  // namespace zarnok
