// The modem's side of an SSH call while it is being made: it checks the host key against the
// known hosts (and asks whether to accept one it does not know), shows the log-in's questions
// and takes what the program writes as the answers, as a terminal would: a password or a
// passphrase is never echoed, and every copy of it is wiped once the link has it. Text from the
// server is shown without its control characters.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/modem/dial_target.h"
#include "platform/modem/secret_text.h"
#include "platform/modem/ssh_link.h"

namespace zarnok {

// Where the known host keys are kept (OpenSSH's known_hosts file).
struct KnownHostsStore {
  std::string path;  // the file's name, for messages
  // The file's text ("" when there is none); false, with the reason, when it cannot be read.
  std::function<bool(std::string* text, std::string* why)> read;
  // Adds a line at the end; false, with the reason, when it cannot.
  std::function<bool(const std::string& line, std::string* why)> append;
};

class SshCall {
 public:
  static constexpr const char* kAcceptQuestion = "Accept and remember this host key (y/n)? ";

  enum class Progress {
    Working,    // the link works; a key typed now stops the dial
    Asking,     // waiting for the user's answer
    Connected,  // the shell is open
    Failed,     // reason() says why
  };

  SshCall(SshLink& link, const DialTarget& target, const KnownHostsStore& known_hosts);

  // Moves the call on as far as it goes without the user; what to show is appended to `screen`.
  Progress advance(std::string* screen);
  // What the program wrote while the call asks: the answer, as far as it goes.
  void typed(std::string_view bytes, std::string* screen);
  // The call waits for the user's answer.
  bool asking() const { return asking_ != Asking::Nothing && !failed_; }
  // The modem gives up on the call (S7 passed).
  void giveUp(std::string reason) { fail(std::move(reason)); }

  // Why the call failed ("ssh: authentication failed"), as a line for the screen (with the line
  // end it needs before it, none after).
  std::string reasonLine() const;
  const std::string& reason() const { return reason_; }
  // Why a call given up on S7 got no answer.
  std::string noAnswerReason() const;
  // Things worth a line in the log besides the reason (a host key remembered); taken once.
  std::string takeNote();

 private:
  enum class Asking { Nothing, HostKey, Answer };

  Progress checkHostKey(std::string* screen);
  void answerHostKey(char c, std::string* screen);
  void answerQuestion(char c, std::string* screen);
  void fail(std::string reason);
  void show(std::string_view text, std::string* screen);

  SshLink& link_;
  DialTarget target_;
  const KnownHostsStore& known_hosts_;
  Asking asking_ = Asking::Nothing;
  bool echo_ = false;
  bool host_key_checked_ = false;
  bool failed_ = false;
  bool at_line_start_ = false;  // what the call showed last ended a line
  std::string reason_;
  std::string note_;
  SecretText answer_;
};

// Text from the server as the screen may show it: line ends as CR LF, no other control
// characters, at most `limit` bytes.
std::string ScreenSafeText(std::string_view text, std::size_t limit);

}  // namespace zarnok
