// An SSH call behind the built-in modem: a ModemLink that first makes the connection, the key
// exchange, the log-in and a shell with a terminal, and stops on the way where the user has a say
// (the host key, a password). The modem decides on the host key and asks the user (ssh_call.h);
// the link does the protocol. The host's is libssh over a TCP connection (ssh_session.h), the
// simulation's a scripted server on the virtual clock (platform/sim).
//
// state() is Connecting until the shell is open, then Open; Failed when the call never got there
// (failure() and reason() say why), Closed once the remote has ended the session.
#pragma once

#include <string>

#include "platform/modem/modem_link.h"
#include "platform/modem/secret_text.h"

namespace zarnok {

// What the log-in asks the user.
struct SshQuestion {
  std::string text;   // lines for the screen ("\n" between them), the last one the prompt itself
  bool echo = false;  // the answer may show as it is typed (never for a password or a passphrase)
};

class SshLink : public ModemLink {
 public:
  // What the terminal on the remote side is told.
  static constexpr const char* kTerminalType = "ansi";
  static constexpr int kColumns = 80;
  static constexpr int kRows = 24;  // row 25 is the status line

  enum class Step {
    Working,   // waiting for the network or the server
    HostKey,   // the key exchange is done: the host key waits for trustHostKey()
    Question,  // the log-in waits for answer() to question()
    Shell,     // the shell is open (state() is Open)
    Ended,     // failed or closed
  };

  virtual Step step() const = 0;
  // The server's host key in the SSH wire format (its type name first), from step HostKey on.
  virtual const std::string& hostKey() const = 0;
  // The host key is the one expected (or the user accepted it): the log-in goes on.
  virtual void trustHostKey() = 0;
  virtual const SshQuestion& question() const = 0;
  // The user's answer to question(); the link wipes `answer` once it has used it.
  virtual void answer(SecretText& answer) = 0;
  // What the call waits for, for a reason when it takes too long ("the key exchange").
  virtual std::string waitingFor() const = 0;
  // A break (RFC 4335) to the remote shell.
  virtual void sendBreak() = 0;
};

}  // namespace zarnok
