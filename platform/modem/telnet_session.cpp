#include "platform/modem/telnet_session.h"

#include <cstddef>  // libtelnet.h uses size_t without including it
#include <libtelnet.h>

#include <cstring>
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

TelnetSession::TelnetSession(bool fast) : fast_(fast) {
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
  std::string copy(bytes, n);
  copy.resize(decode(copy.data(), copy.size(), to_network));
  data->append(copy);
}

void TelnetSession::follow(unsigned char byte) {
  switch (framing_) {
    case Framing::Data: framing_ = byte == TELNET_IAC ? Framing::Iac : Framing::Data; return;
    case Framing::Iac:
      if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
        framing_ = Framing::Option;
      } else if (byte == TELNET_SB) {
        framing_ = Framing::SbOption;
      } else {
        framing_ = Framing::Data;  // IAC IAC (a data byte) or a command
      }
      return;
    case Framing::Option: framing_ = Framing::Data; return;
    case Framing::SbOption: framing_ = Framing::Sb; return;
    case Framing::Sb: framing_ = byte == TELNET_IAC ? Framing::SbIac : Framing::Sb; return;
    case Framing::SbIac:
      if (byte == TELNET_SE) {
        framing_ = Framing::Data;
      } else if (byte == TELNET_IAC) {
        framing_ = Framing::Sb;
      } else {
        framing_ = Framing::Iac;  // libtelnet ends the subnegotiation and reads IAC and this byte
        follow(byte);
      }
      return;
  }
}

std::size_t TelnetSession::moveData(char* dst, const char* src, std::size_t n) {
  if (n == 0) return 0;
  if (remote_binary_) {
    std::memmove(dst, src, n);
    after_cr_ = false;
    return n;
  }
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = src[i];
    if (!(after_cr_ && c == '\0')) dst[out++] = c;
    after_cr_ = c == '\r';
  }
  return out;
}

std::size_t TelnetSession::decode(char* buf, std::size_t n, std::string* to_network) {
  Sink net(net_, to_network);
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < n) {
    if (fast_ && !compressed_ && framing_ == Framing::Data) {
      // Data up to the next IAC, as libtelnet would give it.
      const void* iac = std::memchr(buf + i, TELNET_IAC, n - i);
      const std::size_t end = iac != nullptr ? static_cast<std::size_t>(static_cast<const char*>(iac) - buf) : n;
      out += moveData(buf + out, buf + i, end - i);
      i = end;
      if (i == n) break;
    }
    // libtelnet reads from here until the framing is back to data (or everything, when slow).
    std::size_t j = i;
    do {
      follow(static_cast<unsigned char>(buf[j++]));
    } while (j < n && (!fast_ || compressed_ || framing_ != Framing::Data));
    scratch_.clear();
    {
      Sink d(data_, &scratch_);
      telnet_recv(telnet_, buf + i, j - i);
    }
    std::memcpy(buf + out, scratch_.data(), scratch_.size());  // never more than was read
    out += scratch_.size();
    i = j;
  }
  return out;
}

void TelnetSession::send(std::string_view data, std::string* to_network) {
  Sink net(net_, to_network);
  const bool has_iac = data.find('\xFF') != std::string_view::npos;
  if (!has_iac && (local_binary_ || data.find('\r') == std::string_view::npos)) {
    to_network->append(data);  // nothing to escape
    return;
  }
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

void TelnetSession::askBinary(std::string* to_network) {
  Sink net(net_, to_network);
  if (!local_binary_) telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  if (!remote_binary_) telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetSession::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetSession*>(self)->onEvent(*event);
}

void TelnetSession::takeData(const char* bytes, std::size_t n) {
  if (data_ == nullptr || n == 0) return;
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
    case TELNET_EV_COMPRESS:
      if (ev.compress.state != 0) compressed_ = true;
      break;
    default: break;  // commands (GA, NOP, AYT ...), warnings and errors change nothing here
  }
}

}  // namespace zarnok
