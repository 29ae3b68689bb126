// A TCP connection being made without blocking the program: a host name is looked up on a
// thread of its own (an address needs no look-up), then a non-blocking connect tries each
// address in turn. Both are serviced in the platform's waits: prepareWait names the descriptor to
// watch and the deadline, serviceWait moves on. Used by the tcp: line and the built-in modem.
#pragma once

#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/wait_list.h"

struct addrinfo;

namespace zarnok {

class TcpConnector {
 public:
  enum class Stage { Idle, Resolving, Connecting, Connected, Failed };
  // Why a connection failed.
  enum class Failure { None, UnknownHost, LookupFailed, Connect };

  TcpConnector();
  ~TcpConnector();
  TcpConnector(const TcpConnector&) = delete;
  TcpConnector& operator=(const TcpConnector&) = delete;

  // Starts over for host and port (a service name or digits). Each stage gives up after its
  // timeout.
  void start(const std::string& host, const std::string& port, Nanos lookup_timeout, Nanos connect_timeout);
  // Gives up on whatever is under way (a look-up finishes on its own thread) and closes a
  // connection nobody took; back to Idle. failure() and reason() keep the last outcome.
  void cancel();

  Stage stage() const { return stage_; }
  bool busy() const { return stage_ == Stage::Resolving || stage_ == Stage::Connecting; }
  // The connected socket (non-blocking, TCP_NODELAY) once Connected; the caller owns it then.
  int takeSocket();
  Failure failure() const { return failure_; }
  // The errno of the last connection attempt when failure() is Connect.
  int connectErrno() const { return last_errno_; }
  // The reason in words.
  const std::string& reason() const { return reason_; }

  void prepareWait(WaitList& list);
  void serviceWait(const WaitList& list);
  // Decides an open under way by blocking for it, for callers that take part in no wait.
  void finishBlocking();

 private:
  class Lookup;
  struct AddrInfoFree {
    void operator()(::addrinfo* list) const;
  };
  using AddrList = std::unique_ptr<::addrinfo, AddrInfoFree>;

  void fail(Failure failure, std::string why);
  bool lookUpNumeric();
  void takeAddresses();
  void startConnecting(AddrList list);
  void tryNextAddress();
  void connectDone();
  void connected(int fd);

  std::string host_;
  std::string port_;
  Nanos connect_timeout_ = 0;
  Stage stage_ = Stage::Idle;
  Failure failure_ = Failure::None;
  std::shared_ptr<Lookup> lookup_;
  AddrList addresses_;
  const ::addrinfo* next_address_ = nullptr;
  int connecting_fd_ = -1;
  int connected_fd_ = -1;
  int last_errno_ = 0;
  int slot_ = -1;
  Nanos deadline_ = 0;
  std::string reason_;
};

}  // namespace zarnok
