// A TCP connection as the serial line (a telnet BBS, a modem emulator on the network). Bytes
// pass unchanged: there is no telnet option handling.
//
// Opening never blocks the program: the connection is made by a TcpConnector (the name looked
// up on a helper thread, a non-blocking connect), serviced in the platform's waits, so keys are
// kept and the screen is drawn meanwhile. The port waits for the outcome and reports a failure
// as 68 with the reason.

#include <sys/socket.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/host/serial_host_lines.h"
#include "platform/host/tcp_connector.h"

namespace zarnok {

namespace {

constexpr Nanos kLookupTimeout = 10 * kNanosPerSecond;
constexpr Nanos kConnectTimeout = 5 * kNanosPerSecond;

class TcpLine final : public FdSerialLine {
 public:
  TcpLine(std::string host, std::string port) : host_(std::move(host)), port_(std::move(port)) {
    setReadAhead(kNetworkReadAhead);
  }
  ~TcpLine() override { close(); }

  void open(const SerialParams&) override {
    close();
    connector_.start(host_, port_, kLookupTimeout, kConnectTimeout);
    takeConnection();
  }

  bool opening() const override { return connector_.busy(); }

  void finishOpen() override {
    connector_.finishBlocking();  // when nobody serviced us in a wait
    takeConnection();
    if (connector_.stage() == TcpConnector::Stage::Failed) {
      connector_.cancel();
      RaiseError(err::kDeviceUnavailable, describe() + ": " + connector_.reason());
    }
  }

  // A connection means nothing by its parameters: it is kept as long as the peer is there.
  bool reopen(const SerialParams& params) override {
    if (isOpen() && !peerGone()) return true;
    open(params);
    return false;
  }

  void close() override {
    connector_.cancel();  // a look-up under way finishes on its own
    if (isOpen()) ::close(detach());
  }

  void setBreak(bool) override {}  // a connection has no break state

  std::string describe() const override {
    const bool v6 = host_.find(':') != std::string::npos;
    return "tcp:" + (v6 ? "[" + host_ + "]" : host_) + ":" + port_;
  }

  void prepareWait(WaitList& list, bool want_input) override {
    if (connector_.busy()) {
      connector_.prepareWait(list);
    } else {
      FdSerialLine::prepareWait(list, want_input);
    }
  }

  void serviceWait(const WaitList& list) override {
    if (connector_.busy()) {
      connector_.serviceWait(list);
      takeConnection();
    } else {
      FdSerialLine::serviceWait(list);
    }
  }

 protected:
  ssize_t writeSome(const void* data, std::size_t size) override {
    return send(fd(), data, size, MSG_NOSIGNAL);
  }

 private:
  void takeConnection() {
    if (connector_.stage() == TcpConnector::Stage::Connected) attach(connector_.takeSocket());
  }

  std::string host_;
  std::string port_;
  TcpConnector connector_;
};

}  // namespace

std::unique_ptr<FdSerialLine> MakeTcpLine(const std::string& host, const std::string& port) {
  return std::make_unique<TcpLine>(host, port);
}

}  // namespace zarnok
