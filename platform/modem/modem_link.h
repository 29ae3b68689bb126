// The network behind the built-in modem: a connection to a host and port for each call (or an SSH
// session over one), made and used without blocking, taking part in the platform's waits. The host's is a TCP socket
// (platform/host), the simulation's a programmable remote (platform/sim).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/wait_list.h"

namespace zarnok {

struct DialTarget;
class SshLink;

// Why a connection was not made.
enum class LinkFailure {
  None,
  UnknownHost,  // the name has no address
  Refused,      // nothing listens there
  NoNetwork,    // no route to any network
  TimedOut,     // the network gave up
  Other,
};

class ModemLink {
 public:
  enum class State {
    Connecting,  // a name look-up or a connection under way
    Open,
    Failed,      // never connected: failure() says why
    Closed,      // the remote has hung up (what it sent before is still read first)
  };
  virtual ~ModemLink() = default;

  virtual State state() const = 0;
  virtual LinkFailure failure() const = 0;
  // The host's own words for a failure, for messages.
  virtual std::string reason() const = 0;

  // Up to `max` bytes that have arrived; 0 when none has (state() tells whether more can come).
  virtual std::size_t read(char* dst, std::size_t max) = 0;
  // As many of the bytes as the connection takes now; 0 when it takes none for the moment.
  // Once the remote has gone every byte is taken (and goes nowhere).
  virtual std::size_t write(const char* src, std::size_t n) = 0;

  // Before a wait blocks: what to watch for (bytes to read, room to write) besides the link's
  // own work (a look-up, a connection being made).
  virtual void prepareWait(WaitList& list, bool want_read, bool want_write) = 0;
  // After the wait: whatever is due.
  virtual void serviceWait(const WaitList& list) = 0;
};

class ModemNetwork {
 public:
  virtual ~ModemNetwork() = default;
  // Starts a connection to `host` (a name or an address) and `port`; never blocks.
  virtual std::unique_ptr<ModemLink> connect(const std::string& host, int port) = 0;
  // Starts an SSH call to the target's host, port and user (ssh_link.h); never blocks.
  virtual std::unique_ptr<SshLink> connectSsh(const DialTarget& target) = 0;
};

}  // namespace zarnok
