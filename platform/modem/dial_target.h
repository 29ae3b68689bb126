// Where a dial string leads: a telnet system (or a plain TCP service) given as host:port, a
// host alone (port 23), an IP address, an SSH system (ssh://user@host:port, port 22), or a
// telephone number that the phonebook turns into one.
#pragma once

#include <string>
#include <string_view>

namespace zarnok {

class Phonebook;

struct DialTarget {
  std::string host;
  int port = 23;
  bool raw = false;  // a plain TCP service: bytes pass without telnet
  bool ssh = false;  // an SSH system
  std::string user;  // who logs in to an SSH system; "" for whoever runs the program
  bool operator==(const DialTarget&) const = default;
};

// Reads "[raw:]HOST[:PORT]", "[raw:]HOST PORT", "[raw:][IPV6]:PORT" or a bare IPv6 address, and
// the same after "ssh://" or "ssh:" with an optional "USER@" in front of the host (port 22 by
// default). A host is a dotted IPv4 address, an IPv6 address or a host name whose last label has
// a letter, so a telephone number is never taken for an address; a user is letters, digits,
// '.', '_', '-' and '+'. False when `text` is none of these.
bool ParseDialTarget(std::string_view text, DialTarget* out);

// The target of a dial string (what follows ATD, ATDT, ATDP or the Ctrl-N D command): a number
// found in the phonebook first, then an address. False when it is neither: an unknown number.
bool ResolveDialString(std::string_view dial, const Phonebook& phonebook, DialTarget* out);

}  // namespace zarnok
