#include "platform/modem/telnet_session.h"

#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>

#include <new>

namespace zarnok {

namespace {

constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

// Where the output of a libtelnet call goes while it runs.
class Sink {
 public:
  Sink(std::string*& slot, std::string* target) : slot_(slot), saved_(slot) { slot_ = target; }
  ~Sink() { slot_ = saved_; }

 private:
  std::string*& slot_;
  std::string* saved_;
};

}  // namespace

TelnetSession::TelnetSession() {
  telnet_ = telnet_init(kOptions, &TelnetSession::OnEvent, 0, this);
  if (telnet_ == nullptr) throw std::bad_alloc();
}

TelnetSession::~TelnetSession() { telnet_free(telnet_); }

void TelnetSession::start(std::string* to_network) {
  Sink net(net_, to_network);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
}

void TelnetSession::receive(const char* bytes, std::size_t n, std::string* data, std::string* to_network) {
  Sink d(data_, data);
  Sink net(net_, to_network);
  telnet_recv(telnet_, bytes, n);
}

void TelnetSession::send(std::string_view data, std::string* to_network) {
  Sink net(net_, to_network);
  if (local_binary_) {
    telnet_send(telnet_, data.data(), data.size());
    return;
  }
  // A CR alone is CR NUL on a telnet line that is not binary.
  std::size_t from = 0;
  for (std::size_t cr = data.find('\r'); cr != std::string_view::npos; cr = data.find('\r', from)) {
    telnet_send(telnet_, data.data() + from, cr + 1 - from);
    telnet_send(telnet_, "", 1);
    from = cr + 1;
  }
  telnet_send(telnet_, data.data() + from, data.size() - from);
}

void TelnetSession::sendBreak(std::string* to_network) {
  Sink net(net_, to_network);
  telnet_iac(telnet_, TELNET_BREAK);
}

void TelnetSession::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetSession*>(self)->onEvent(*event);
}

void TelnetSession::takeData(const char* bytes, std::size_t n) {
  if (data_ == nullptr) return;
  if (remote_binary_) {
    data_->append(bytes, n);
    after_cr_ = false;
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const char c = bytes[i];
    if (!(after_cr_ && c == '\0')) data_->push_back(c);
    after_cr_ = c == '\r';
  }
}

void TelnetSession::onEvent(telnet_event_t& ev) {
  switch (ev.type) {
    case TELNET_EV_DATA: takeData(ev.data.buffer, ev.data.size); break;
    case TELNET_EV_SEND:
      if (net_ != nullptr) net_->append(ev.data.buffer, ev.data.size);
      break;
    case TELNET_EV_DO:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) local_binary_ = true;
      if (ev.neg.telopt == TELNET_TELOPT_NAWS) {
        const char size[] = {0, static_cast<char>(kColumns), 0, static_cast<char>(kRows)};
        telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
      }
      break;
    case TELNET_EV_DONT:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) local_binary_ = false;
      break;
    case TELNET_EV_WILL:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = true;
      if (ev.neg.telopt == TELNET_TELOPT_ECHO) remote_echo_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = false;
      if (ev.neg.telopt == TELNET_TELOPT_ECHO) remote_echo_ = false;
      break;
    case TELNET_EV_TTYPE:
      if (ev.ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(telnet_, kTerminalType);
      break;
    default: break;  // commands (GA, NOP, AYT ...), warnings and errors change nothing here
  }
}

}  // namespace zarnok
