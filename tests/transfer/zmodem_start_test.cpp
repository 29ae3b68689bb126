// ZMODEM's invitations in received text, whole and cut between chunks.
#include "transfer/zmodem_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnok {
namespace {

using Kind = ZmodemStartScanner::Found::Kind;

TEST(ZmodemStartTest, InvitationsAreFoundWhereTheyBegin) {
  // The offsets form a half-open range: in the first case the stars begin at 3 and the second 0 is
  // at 8, so end is 9.
  struct Case {
    std::string text;
    Kind kind;
    std::size_t begin, end;
  };
  for (const Case& c : {
           // The literals are split after \x18 because B is a hex digit and would otherwise be
           // read as part of the escape.
           Case{"rz\r**\x18" "B00000000000000\r\x8a\x11", Kind::SenderStart, 3, 9},
           Case{"**\x18" "B0100000023be50\r\x8a\x11", Kind::ReceiverStart, 0, 6},
           Case{"a *** star\r****\x18" "B00", Kind::SenderStart, 13, 19},
           Case{"**\x18" "B02", Kind::None, 0, 0},  // another header
           Case{"*\x18" "B00", Kind::None, 0, 0},   // one star is a binary header's
           Case{"** B00", Kind::None, 0, 0},
       }) {
    ZmodemStartScanner scanner;
    const ZmodemStartScanner::Found f = scanner.scan(c.text);
    EXPECT_EQ(f.kind, c.kind) << c.text;
    if (c.kind != Kind::None) {
      EXPECT_EQ(f.begin, c.begin) << c.text;
      EXPECT_EQ(f.end, c.end) << c.text;
    }
  }
}

TEST(ZmodemStartTest, AnInvitationCutAnywhereIsStillFound) {
  const std::string text = "login ok\r\n**\x18" "B00000000000000\r\x8a\x11";
  // Both ends are included, so either chunk may be empty. The invitation is complete after 16
  // characters; from that cut on the first scan finds it and its result stands.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    ZmodemStartScanner scanner;
    const auto first = scanner.scan(std::string_view(text).substr(0, cut));
    const auto second = first.kind == Kind::None ? scanner.scan(std::string_view(text).substr(cut)) : first;
    EXPECT_EQ(second.kind, Kind::SenderStart) << cut;
  }
  ZmodemStartScanner scanner;
  // The scanner holds this beginning for the next chunk; reset() must drop it, or the B00 that
  // follows would complete an invitation.
  scanner.scan("**\x18");
  scanner.reset();
  EXPECT_EQ(scanner.scan("B00").kind, Kind::None);
}

}  // namespace
}  // namespace zarnok
