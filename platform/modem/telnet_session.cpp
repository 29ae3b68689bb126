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

// Where the next IAC is from `from` on (`n` when there is none).
std::size_t NextIac(const char* buf, std::size_t from, std::size_t n) {
  const void* iac = std::memchr(buf + from, TELNET_IAC, n - from);
  return iac != nullptr ? static_cast<std::size_t>(static_cast<const char*>(iac) - buf) : n;
}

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

std::size_t TelnetSession::toLibtelnet(const char* bytes, std::size_t n, char* dst) {
  if (n == 0) return 0;
  scratch_.clear();
  {
    Sink d(data_, &scratch_);
    telnet_recv(telnet_, bytes, n);
  }
  if (!scratch_.empty()) std::memcpy(dst, scratch_.data(), scratch_.size());
  return scratch_.size();
}

// One pass over the bytes, by the state of the telnet grammar. Bytes bound for libtelnet are
// gathered from `lib` on and given to it in one piece; an IAC is held back until the byte after
// it shows whether a subnegotiation starts (which libtelnet never sees). The data written to the
// front of `buf` never overtakes what has been read.
std::size_t TelnetSession::decode(char* buf, std::size_t n, std::string* to_network) {
  static constexpr char kIacByte = static_cast<char>(TELNET_IAC);
  Sink net(net_, to_network);
  std::size_t out = 0;
  std::size_t i = 0;
  std::size_t lib = n;  // where the bytes for libtelnet start (n: none gathered)
  const auto give = [&](std::size_t end) {
    if (lib < end) out += toLibtelnet(buf + lib, end - lib, buf + out);
    lib = n;
  };
  while (i < n) {
    const unsigned char byte = static_cast<unsigned char>(buf[i]);
    switch (framing_) {
      case Framing::Data: {
        const std::size_t end = NextIac(buf, i, n);
        if (fast_) {
          out += moveData(buf + out, buf + i, end - i);
        } else if (lib == n) {
          lib = i;
        }
        give(end);
        i = end;
        if (i < n) {
          framing_ = Framing::Iac;
          ++i;
        }
        break;
      }
      case Framing::Iac:
        ++i;
        if (byte == TELNET_SB) {
          framing_ = Framing::SbOption;
        } else if (fast_ && byte == TELNET_IAC) {
          out += moveData(buf + out, buf + i - 1, 1);  // IAC IAC: the data byte 255
          framing_ = Framing::Data;
        } else {
          out += toLibtelnet(&kIacByte, 1, buf + out);  // the IAC held back (no data alone)
          lib = i - 1;
          framing_ = byte >= TELNET_WILL && byte <= TELNET_DONT ? Framing::Option : Framing::Data;
          if (fast_ && framing_ == Framing::Data) give(i);
        }
        break;
      case Framing::Option:
        if (lib == n) lib = i;  // the IAC and the command went to libtelnet in an earlier piece
        ++i;
        framing_ = Framing::Data;
        if (fast_) give(i);
        break;
      case Framing::SbOption:
        ++i;
        sb_option_ = byte;
        sb_first_ = -1;
        framing_ = Framing::Sb;
        break;
      case Framing::Sb: {
        const std::size_t end = NextIac(buf, i, n);
        if (sb_first_ < 0 && end > i) sb_first_ = byte;
        i = end;
        if (i < n) {
          framing_ = Framing::SbIac;
          ++i;
        }
        break;
      }
      case Framing::SbIac:
        if (byte == TELNET_IAC) {  // IAC IAC: the byte 255 inside
          if (sb_first_ < 0) sb_first_ = byte;
          framing_ = Framing::Sb;
          ++i;
        } else {
          endSubnegotiation();
          if (byte == TELNET_SE) {
            framing_ = Framing::Data;
            ++i;
          } else {
            framing_ = Framing::Iac;  // IAC and a command end it; the command is read next
          }
        }
        break;
    }
  }
  give(n);
  return out;
}

void TelnetSession::endSubnegotiation() {
  if (sb_option_ == TELNET_TELOPT_TTYPE && ttype_agreed_ && sb_first_ == TELNET_TTYPE_SEND) {
    telnet_ttype_is(telnet_, kTerminalType);
  }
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
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) ttype_agreed_ = true;
      if (ev.neg.telopt == TELNET_TELOPT_NAWS) {
        const char size[] = {0, static_cast<char>(kColumns), 0, static_cast<char>(kRows)};
        telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
      }
      break;
    case TELNET_EV_DONT:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) local_binary_ = false;
      if (ev.neg.telopt == TELNET_TELOPT_TTYPE) ttype_agreed_ = false;
      break;
    case TELNET_EV_WILL:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = true;
      if (ev.neg.telopt == TELNET_TELOPT_ECHO) remote_echo_ = true;
      break;
    case TELNET_EV_WONT:
      if (ev.neg.telopt == TELNET_TELOPT_BINARY) remote_binary_ = false;
      if (ev.neg.telopt == TELNET_TELOPT_ECHO) remote_echo_ = false;
      break;
    default: break;  // commands (GA, NOP, DM, AYT ...) change nothing here
  }
}

}  // namespace zarnok
