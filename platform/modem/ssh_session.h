// An SSH client session on libssh over a socket that is already connected, as an SshLink for the
// built-in modem. libssh runs non-blocking: every step (the key exchange, each log-in method,
// the channel, the terminal and the shell) is called again whenever the socket has news, and the
// session joins the platform's waits with the socket and what libssh wants of it; nothing waits
// inside libssh.
//
// The log-in tries, in order: "none"; the keys of the SSH agent (SSH_AUTH_SOCK); the key files
// id_ed25519, id_ecdsa and id_rsa of ~/.ssh (one with a passphrase asks for it);
// keyboard-interactive; the password. A passphrase or a password is asked at most three times.
// The shell gets a terminal of type "ansi", 80x24.
//
// Data: the socket is watched for reading only while the caller wants bytes; the channel's window
// (what libssh lets the server send ahead) bounds what waits in libssh meanwhile. Writes go out
// no further than the server's window and only while nothing of the last one waits for the
// socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/modem/ssh_link.h"

struct ssh_session_struct;
struct ssh_channel_struct;
struct ssh_key_struct;
struct ssh_counter_struct;

namespace zarnok {

struct SshSessionConfig {
  std::string host;         // as dialed: it names the host in the known hosts
  int port = 22;
  std::string user;         // who logs in
  std::string ssh_folder;   // where the key files are (~/.ssh)
  std::string known_hosts;  // libssh prefers the kinds of host key on file there
};

class SshSession final : public SshLink {
 public:
  // Takes `fd` (a connected socket) and starts the key exchange.
  SshSession(const SshSessionConfig& config, int fd);
  ~SshSession() override;
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  // ModemLink
  State state() const override;
  LinkFailure failure() const override { return state() == State::Failed ? LinkFailure::Other : LinkFailure::None; }
  std::string reason() const override { return reason_; }
  std::size_t read(char* dst, std::size_t max) override;
  std::size_t write(const char* src, std::size_t n) override;
  void prepareWait(WaitList& list, bool want_read, bool want_write) override;
  void serviceWait(const WaitList& list) override;

  // SshLink
  Step step() const override;
  const std::string& hostKey() const override { return host_key_; }
  void trustHostKey() override;
  const SshQuestion& question() const override { return question_; }
  void answer(SecretText& answer) override;
  std::string waitingFor() const override;
  void sendBreak() override;

 private:
  enum class Phase {
    KeyExchange,
    HostKey,         // waits for trustHostKey()
    None,
    Agent,
    KeyFile,         // is the next key file's public key acceptable?
    KeyPassphrase,   // waits for answer()
    KeyAuth,         // signs with the key
    KbdInt,
    KbdIntQuestion,  // waits for answer()
    Password,        // waits for answer()
    PasswordSent,
    OpenChannel,
    Terminal,
    Shell,
    Open,
    Failed,
  };

  // Runs the steps as far as they go without news from the socket or the user.
  void drive();
  // One call of the current step: false when it has to wait.
  bool runStep();
  bool keyExchange();
  bool authResult(int rc, const char* method);
  bool nextMethod();
  bool keyFile();
  bool loadKey(const char* passphrase);
  bool kbdInt();
  void askKbdIntPrompt();
  void fail(const std::string& reason);
  void failWithError(const std::string& what);
  bool alive() const;
  void takeNews();
  bool writePending() const;
  int socket() const;
  void dropKey();

  SshSessionConfig config_;
  ssh_session_struct* session_ = nullptr;
  ssh_channel_struct* channel_ = nullptr;
  int fd_ = -1;
  Phase phase_ = Phase::KeyExchange;
  std::string reason_;
  std::string host_key_;
  SshQuestion question_;
  int methods_ = 0;     // what the server takes, as libssh's SSH_AUTH_METHOD_ bits
  int tried_ = 0;       // the methods tried, the same bits
  std::vector<std::string> key_files_;
  std::size_t next_key_ = 0;
  std::string key_path_;
  ssh_key_struct* public_key_ = nullptr;
  ssh_key_struct* private_key_ = nullptr;
  bool passphrase_wanted_ = false;
  int secret_tries_ = 0;  // passphrases or passwords asked for the current key or method
  int kbdint_prompt_ = 0;
  int kbdint_prompts_ = 0;
  std::string kbdint_header_;
  bool more_buffered_ = false;  // libssh may hold channel data that has not been read
  bool started_ = false;        // libssh has the socket (and closes it when it breaks)
  std::unique_ptr<ssh_counter_struct> counter_;  // what libssh has read from the socket
  int slot_ = -1;

  static int NoPassphrase(const char* prompt, char* buf, std::size_t len, int echo, int verify, void* self);
};

}  // namespace zarnok
