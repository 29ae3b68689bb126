// The telnet side of a call (RFC 854), on libtelnet: data passes both ways with IAC doubled,
// BINARY is asked for both ways (until it is agreed, a CR goes out as CR NUL and a CR NUL that
// comes in is a CR), SGA both ways, the remote's ECHO is accepted, the terminal type is "ANSI"
// and the window 80x24 (row 25 is the status line, never the host's); every other option is
// refused, COMPRESS and COMPRESS2 among them. Commands (a Data Mark among them) never show as
// data. Option negotiation that never ends costs a reply each time and nothing more: libtelnet
// keeps the options' states.
//
// Subnegotiations are read here, never by libtelnet: it starts zlib on a COMPRESS2 marker
// nobody agreed to, shows the rest of one that overflows its buffer as data, and after some
// that end in IAC and a command (ENVIRON's) reads the byte after that command as another one.
// Here a subnegotiation costs no memory whatever its length, is discarded up to its IAC SE (or
// up to an IAC and a command, which ends it as libtelnet would end it), and only the terminal
// type's SEND, once TTYPE is agreed, is answered.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

namespace zarnok {

class TelnetSession {
 public:
  static constexpr const char* kTerminalType = "ANSI";
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;

  // With `fast` (the default), data between telnet commands is taken without libtelnet: its
  // framing is followed here so libtelnet sees the commands and nothing else. Without it every
  // byte outside the subnegotiations goes through libtelnet (for comparing the two).
  explicit TelnetSession(bool fast = true);
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // The negotiations that open a call.
  void start(std::string* to_network);
  // Bytes from the network: the data they carry is appended to `data` (never more bytes than
  // came in), the replies they call for to `to_network`.
  void receive(const char* bytes, std::size_t n, std::string* data, std::string* to_network);
  // The same in place: the data replaces the bytes at the front of `buf`; returns its length.
  std::size_t decode(char* buf, std::size_t n, std::string* to_network);
  // Data for the remote, ready for the network.
  void send(std::string_view data, std::string* to_network);
  // The telnet BREAK command.
  void sendBreak(std::string* to_network);
  // Asks again for BINARY in each direction where it is not agreed.
  void askBinary(std::string* to_network);

  bool localBinary() const { return local_binary_; }
  bool remoteBinary() const { return remote_binary_; }
  bool remoteEchoes() const { return remote_echo_; }

 private:
  // Where the bytes stand in the telnet grammar (as libtelnet reads it). In Iac and SbIac the
  // IAC has not been given to libtelnet yet: an IAC SB never reaches it.
  enum class Framing { Data, Iac, Option, SbOption, Sb, SbIac };

  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void onEvent(telnet_event_t& event);
  void takeData(const char* bytes, std::size_t n);
  // Plain data moved to `dst` (at or before `src`), a NUL after a CR dropped while not binary.
  std::size_t moveData(char* dst, const char* src, std::size_t n);
  // Bytes for libtelnet; the data it finds is put at `dst` (never more than it was given).
  std::size_t toLibtelnet(const char* bytes, std::size_t n, char* dst);
  // A subnegotiation has ended: the only one answered is TTYPE SEND.
  void endSubnegotiation();

  telnet_t* telnet_ = nullptr;
  std::string* data_ = nullptr;  // where the current call puts data and replies
  std::string* net_ = nullptr;
  bool local_binary_ = false;
  bool remote_binary_ = false;
  bool remote_echo_ = false;
  bool ttype_agreed_ = false;  // the remote asked for the terminal type (DO TTYPE) and got WILL
  bool after_cr_ = false;  // the last data byte received was a CR (a NUL after it is dropped)
  bool fast_ = true;
  Framing framing_ = Framing::Data;
  unsigned char sb_option_ = 0;  // the subnegotiation being read
  int sb_first_ = -1;            // its first byte (-1 while it has none)
  std::string scratch_;          // libtelnet's data for decode()
};

}  // namespace zarnok
