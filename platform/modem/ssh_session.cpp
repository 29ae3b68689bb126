#include "platform/modem/ssh_session.h"

#include <fcntl.h>
#include <libssh/callbacks.h>
#include <libssh/libssh.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/modem/known_hosts.h"
#include "platform/modem/ssh_library.h"

namespace zarnok {

namespace {

constexpr int kSecretTries = 3;
constexpr std::size_t kWriteChunk = 32 * 1024;
// A read goes on through this many rounds of the socket while they bring bytes but no channel
// data yet (a packet arrives in pieces), so a large packet is not one wait round per piece.
constexpr int kReadRounds = 16;

// Which log-in methods have been started.
constexpr int kTriedAgent = 1, kTriedKeys = 2, kTriedKbdInt = 4, kTriedPassword = 8;

// libssh's own messages would go to standard error, which is the terminal.
void DropLog(int, const char*, const char*, void*) {}

void InitLibssh() {
  static const bool done = [] {
    ssh_init();
    ssh_set_log_callback(DropLog);
    ssh_set_log_level(SSH_LOG_NOLOG);
    return true;
  }();
  (void)done;
}

bool FileExists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

int SshSession::NoPassphrase(const char*, char*, std::size_t, int, int, void* self) {
  static_cast<SshSession*>(self)->passphrase_wanted_ = true;
  return -1;  // no passphrase: the user is asked on the screen instead
}

SshSession::SshSession(const SshSessionConfig& config, int fd)
    : config_(config), fd_(fd), counter_(std::make_unique<ssh_counter_struct>()) {
  InitLibssh();
  *counter_ = {};
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    const std::string path = config_.ssh_folder + "/" + name;
    if (FileExists(path)) key_files_.push_back(path);
  }
  session_ = ssh_new();
  if (session_ == nullptr) {
    const std::string why = SshLibraryProblem();
    fail("ssh: cannot start a session" + (why.empty() ? std::string() : ": " + why));
    return;
  }
  const int verbosity = SSH_LOG_NOLOG;
  const int no = 0;
  const unsigned int port = static_cast<unsigned int>(config_.port);
  const socket_t sock = fd_;
  // The user's ssh configuration is not read: this call goes where the dial string says, over
  // the connection made for it. The host only tells libssh which kinds of host key to prefer
  // (those on file); libssh reads an IPv6 address only in brackets, and a name it finds odd is
  // not worth failing the call for.
  const std::string host = config_.host.find(':') != std::string::npos ? "[" + config_.host + "]" : config_.host;
  ssh_options_set(session_, SSH_OPTIONS_HOST, host.c_str());
  if (ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity) != 0 ||
      ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no) != 0 ||
      ssh_options_set(session_, SSH_OPTIONS_PORT, &port) != 0 ||
      ssh_options_set(session_, SSH_OPTIONS_USER, config_.user.c_str()) != 0 ||
      ssh_options_set(session_, SSH_OPTIONS_SSH_DIR, config_.ssh_folder.c_str()) != 0 ||
      (!config_.known_hosts.empty() &&
       ssh_options_set(session_, SSH_OPTIONS_KNOWNHOSTS, config_.known_hosts.c_str()) != 0) ||
      ssh_options_set(session_, SSH_OPTIONS_FD, &sock) != 0) {
    failWithError("cannot set up the session");
    return;
  }
  ssh_set_blocking(session_, 0);
  ssh_set_counters(session_, counter_.get(), nullptr);
  started_ = true;
  drive();
}

SshSession::~SshSession() {
  dropKey();
  if (channel_ != nullptr) ssh_channel_free(channel_);
  if (session_ != nullptr) {
    // libssh leaves a socket it was given open on a disconnect, but closes it when it breaks.
    const bool still_open = started_ && ssh_get_fd(session_) == fd_;
    if (started_) ssh_disconnect(session_);
    if (still_open) ::close(fd_);
    ssh_free(session_);
  }
  if (!started_ && fd_ >= 0) ::close(fd_);
}

// --- the steps ---------------------------------------------------------------------------------

void SshSession::drive() {
  while (phase_ != Phase::Failed && runStep()) {
  }
}

bool SshSession::runStep() {
  switch (phase_) {
    case Phase::KeyExchange: return keyExchange();
    case Phase::None: return authResult(ssh_userauth_none(session_, nullptr), "none");
    case Phase::Agent: return authResult(ssh_userauth_agent(session_, nullptr), "agent");
    case Phase::KeyFile: return keyFile();
    case Phase::KeyAuth: return authResult(ssh_userauth_publickey(session_, nullptr, private_key_), "key");
    case Phase::KbdInt: return kbdInt();
    case Phase::PasswordSent: return authResult(ssh_userauth_password(session_, nullptr, ""), "password");
    case Phase::OpenChannel: {
      if (channel_ == nullptr) channel_ = ssh_channel_new(session_);
      if (channel_ == nullptr) {
        failWithError("cannot open a channel");
        return false;
      }
      const int rc = ssh_channel_open_session(channel_);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) {
        failWithError("the server opened no channel");
        return false;
      }
      phase_ = Phase::Terminal;
      return true;
    }
    case Phase::Terminal: {
      const int rc = ssh_channel_request_pty_size(channel_, kTerminalType, kColumns, kRows);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK && !alive()) {
        failWithError("the server gave no terminal");
        return false;
      }
      phase_ = Phase::Shell;  // a server that gives no terminal may still give a shell
      return true;
    }
    case Phase::Shell: {
      const int rc = ssh_channel_request_shell(channel_);
      if (rc == SSH_AGAIN) return false;
      if (rc != SSH_OK) {
        failWithError("the server refused a shell");
        return false;
      }
      phase_ = Phase::Open;
      more_buffered_ = true;  // the shell may have spoken already
      return false;
    }
    case Phase::HostKey:
    case Phase::KeyPassphrase:
    case Phase::KbdIntQuestion:
    case Phase::Password:
    case Phase::Open:
    case Phase::Failed: return false;
  }
  return false;
}

bool SshSession::keyExchange() {
  const int rc = ssh_connect(session_);
  // libssh makes the socket blocking once it is connected; it stays non-blocking here, so no
  // write can ever hold the program.
  if (const int fd = socket(); fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  }
  if (rc == SSH_AGAIN) return false;
  if (rc != SSH_OK) {
    failWithError("key exchange failed");
    return false;
  }
  ssh_key key = nullptr;
  char* base64 = nullptr;
  if (ssh_get_server_publickey(session_, &key) != SSH_OK || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK) {
    ssh_key_free(key);
    failWithError("the server's host key cannot be read");
    return false;
  }
  std::string blob;  // the key in the wire format, which the base64 stands for
  const bool readable = DecodeBase64(base64, &blob);
  ssh_string_free_char(base64);
  ssh_key_free(key);
  if (!readable) {
    fail("ssh: the server's host key cannot be read");
    return false;
  }
  host_key_ = std::move(blob);
  phase_ = Phase::HostKey;
  return false;
}

void SshSession::trustHostKey() {
  if (phase_ != Phase::HostKey) return;
  phase_ = Phase::None;
  drive();
}

// What a log-in method's call came to: on to the shell, on to the next method, or waiting.
bool SshSession::authResult(int rc, const char* method) {
  switch (rc) {
    case SSH_AUTH_AGAIN: return false;
    case SSH_AUTH_SUCCESS: phase_ = Phase::OpenChannel; return true;
    case SSH_AUTH_PARTIAL:  // one method more is wanted: every method may be tried again
      methods_ = ssh_userauth_list(session_, nullptr);
      tried_ = 0;
      dropKey();
      next_key_ = 0;
      return nextMethod();
    case SSH_AUTH_ERROR:
      if (!alive()) {
        failWithError(std::string("log-in failed (") + method + ")");
        return false;
      }
      break;  // the method could not be used (an agent that fails): the next one may
    default: break;
  }
  // Denied.
  switch (phase_) {
    case Phase::None: methods_ = ssh_userauth_list(session_, nullptr); return nextMethod();
    case Phase::KeyAuth:
      dropKey();
      ++next_key_;
      phase_ = Phase::KeyFile;
      return true;
    case Phase::KbdInt:
      if (++secret_tries_ < kSecretTries) return true;  // asks again
      return nextMethod();
    case Phase::PasswordSent:
      if (++secret_tries_ < kSecretTries) {
        question_.text = "Permission denied, please try again.\n" + config_.user + "@" + config_.host + "'s password: ";
        question_.echo = false;
        phase_ = Phase::Password;
        return false;
      }
      return nextMethod();
    default: return nextMethod();
  }
}

// The next method the server takes and this side has: agent, key files, keyboard-interactive,
// password.
bool SshSession::nextMethod() {
  secret_tries_ = 0;
  const bool public_key = (methods_ & SSH_AUTH_METHOD_PUBLICKEY) != 0;
  if (public_key && (tried_ & kTriedAgent) == 0) {
    tried_ |= kTriedAgent;
    const char* agent = std::getenv("SSH_AUTH_SOCK");
    if (agent != nullptr && *agent != '\0') {
      phase_ = Phase::Agent;
      return true;
    }
  }
  if (public_key && (tried_ & kTriedKeys) == 0) {
    tried_ |= kTriedKeys;
    next_key_ = 0;
    phase_ = Phase::KeyFile;
    return true;
  }
  if ((methods_ & SSH_AUTH_METHOD_INTERACTIVE) != 0 && (tried_ & kTriedKbdInt) == 0) {
    tried_ |= kTriedKbdInt;
    phase_ = Phase::KbdInt;
    return true;
  }
  if ((methods_ & SSH_AUTH_METHOD_PASSWORD) != 0 && (tried_ & kTriedPassword) == 0) {
    tried_ |= kTriedPassword;
    question_.text = config_.user + "@" + config_.host + "'s password: ";
    question_.echo = false;
    phase_ = Phase::Password;
    return false;
  }
  fail("ssh: authentication failed");
  return false;
}

// The key files in turn: is the public key acceptable, then the private key (with its
// passphrase), then the signature.
bool SshSession::keyFile() {
  while (next_key_ < key_files_.size()) {
    key_path_ = key_files_[next_key_];
    if (public_key_ == nullptr && ssh_pki_import_pubkey_file((key_path_ + ".pub").c_str(), &public_key_) != SSH_OK &&
        ssh_pki_import_pubkey_file(key_path_.c_str(), &public_key_) != SSH_OK) {
      public_key_ = nullptr;
      if (loadKey(nullptr)) ssh_pki_export_privkey_to_pubkey(private_key_, &public_key_);
      if (public_key_ == nullptr) {  // neither half can be read without its passphrase
        dropKey();
        ++next_key_;
        continue;
      }
    }
    const int rc = ssh_userauth_try_publickey(session_, nullptr, public_key_);
    if (rc == SSH_AUTH_AGAIN) return false;
    if (rc == SSH_AUTH_ERROR && !alive()) {
      failWithError("log-in failed (key)");
      return false;
    }
    if (rc != SSH_AUTH_SUCCESS) {
      dropKey();
      ++next_key_;
      continue;
    }
    if (private_key_ != nullptr || loadKey(nullptr)) {
      phase_ = Phase::KeyAuth;
      return true;
    }
    if (passphrase_wanted_) {
      secret_tries_ = 0;
      question_.text = "Enter passphrase for key '" + key_path_ + "': ";
      question_.echo = false;
      phase_ = Phase::KeyPassphrase;
      return false;
    }
    dropKey();  // a key file that cannot be read
    ++next_key_;
  }
  return nextMethod();
}

bool SshSession::loadKey(const char* passphrase) {
  passphrase_wanted_ = false;
  if (private_key_ != nullptr) ssh_key_free(private_key_);
  private_key_ = nullptr;
  if (ssh_pki_import_privkey_file(key_path_.c_str(), passphrase, &SshSession::NoPassphrase, this, &private_key_) !=
      SSH_OK) {
    private_key_ = nullptr;
    return false;
  }
  return true;
}

void SshSession::dropKey() {
  if (public_key_ != nullptr) ssh_key_free(public_key_);
  if (private_key_ != nullptr) ssh_key_free(private_key_);
  public_key_ = nullptr;
  private_key_ = nullptr;
}

bool SshSession::kbdInt() {
  const int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
  if (rc != SSH_AUTH_INFO) return authResult(rc, "keyboard-interactive");
  kbdint_prompts_ = ssh_userauth_kbdint_getnprompts(session_);
  if (kbdint_prompts_ <= 0) return true;  // nothing to ask: the empty answer goes at once
  kbdint_header_.clear();
  for (const char* part : {ssh_userauth_kbdint_getname(session_), ssh_userauth_kbdint_getinstruction(session_)}) {
    if (part != nullptr && *part != '\0') kbdint_header_ += std::string(part) + "\n";
  }
  kbdint_prompt_ = 0;
  askKbdIntPrompt();
  return false;
}

void SshSession::askKbdIntPrompt() {
  char echo = 0;
  const char* prompt = ssh_userauth_kbdint_getprompt(session_, static_cast<unsigned>(kbdint_prompt_), &echo);
  question_.text = (kbdint_prompt_ == 0 ? kbdint_header_ : "") + (prompt != nullptr ? prompt : "");
  question_.echo = echo != 0;
  phase_ = Phase::KbdIntQuestion;
}

void SshSession::answer(SecretText& answer) {
  switch (phase_) {
    case Phase::KeyPassphrase:
      if (answer.empty()) {  // no passphrase: this key is passed over
        dropKey();
        ++next_key_;
        phase_ = Phase::KeyFile;
      } else if (loadKey(answer.c_str())) {
        phase_ = Phase::KeyAuth;
      } else if (++secret_tries_ < kSecretTries) {
        question_.text = "Bad passphrase, try again for key '" + key_path_ + "': ";
      } else {
        dropKey();
        ++next_key_;
        phase_ = Phase::KeyFile;
      }
      break;
    case Phase::KbdIntQuestion:
      ssh_userauth_kbdint_setanswer(session_, static_cast<unsigned>(kbdint_prompt_), answer.c_str());
      if (++kbdint_prompt_ < kbdint_prompts_) {
        askKbdIntPrompt();
      } else {
        phase_ = Phase::KbdInt;
      }
      break;
    case Phase::Password: {
      // The request is built at once; the calls that follow only wait for the answer.
      const int rc = ssh_userauth_password(session_, nullptr, answer.c_str());
      answer.wipe();
      phase_ = Phase::PasswordSent;
      if (!authResult(rc, "password")) return;
      break;
    }
    default: break;
  }
  answer.wipe();
  drive();
}

// --- failures ----------------------------------------------------------------------------------

void SshSession::fail(const std::string& reason) {
  if (phase_ == Phase::Failed) return;
  phase_ = Phase::Failed;
  reason_ = reason;
}

void SshSession::failWithError(const std::string& what) {
  const char* error = session_ != nullptr ? ssh_get_error(session_) : nullptr;
  fail("ssh: " + what + (error != nullptr && *error != '\0' ? std::string(": ") + error : std::string()));
}

bool SshSession::alive() const {
  return session_ != nullptr && ssh_is_connected(session_) != 0 &&
         (ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) == 0;
}

// Takes in what the server sent while nothing else asks libssh to (the user is answering).
void SshSession::takeNews() {
  ssh_event event = ssh_event_new();
  if (event == nullptr) return;
  if (ssh_event_add_session(event, session_) == SSH_OK) {
    ssh_event_dopoll(event, 0);
    ssh_event_remove_session(event, session_);
  }
  ssh_event_free(event);
  if (!alive()) failWithError("the server closed the connection");
}

bool SshSession::writePending() const {
  return session_ != nullptr && (ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0;
}

int SshSession::socket() const { return session_ != nullptr && started_ ? ssh_get_fd(session_) : -1; }

// --- the link ----------------------------------------------------------------------------------

ModemLink::State SshSession::state() const {
  switch (phase_) {
    case Phase::Failed: return State::Failed;
    case Phase::Open:
      if (!alive() || ssh_channel_is_eof(channel_) != 0 || ssh_channel_is_closed(channel_) != 0) return State::Closed;
      return State::Open;
    default: return State::Connecting;
  }
}

SshLink::Step SshSession::step() const {
  switch (phase_) {
    case Phase::HostKey: return Step::HostKey;
    case Phase::KeyPassphrase:
    case Phase::KbdIntQuestion:
    case Phase::Password: return Step::Question;
    case Phase::Open: return state() == State::Open ? Step::Shell : Step::Ended;
    case Phase::Failed: return Step::Ended;
    default: return Step::Working;
  }
}

std::string SshSession::waitingFor() const {
  switch (phase_) {
    case Phase::KeyExchange: return "the key exchange";
    case Phase::OpenChannel:
    case Phase::Terminal:
    case Phase::Shell: return "the shell";
    default: return "the log-in";
  }
}

std::size_t SshSession::read(char* dst, std::size_t max) {
  if (phase_ != Phase::Open || max == 0) return 0;
  std::size_t n = 0;
  for (int round = 0; n < max && round < kReadRounds; ++round) {
    const std::uint64_t before = counter_->in_bytes;
    const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(max - n, 1 << 20));
    int got = ssh_channel_read_nonblocking(channel_, dst + n, room, 0);
    if (got == 0) got = ssh_channel_read_nonblocking(channel_, dst + n, room, 1);  // the shell's errors
    if (got > 0) {
      n += static_cast<std::size_t>(got);
      continue;
    }
    if (got < 0 || counter_->in_bytes == before) break;  // the end, or nothing more came in
  }
  more_buffered_ = n == max;
  return n;
}

std::size_t SshSession::write(const char* src, std::size_t n) {
  if (phase_ == Phase::Failed || state() == State::Closed) return n;  // nobody to take them
  if (phase_ != Phase::Open) return 0;
  if (writePending()) {
    ssh_blocking_flush(session_, 0);
    if (writePending()) return 0;
  }
  const std::size_t room = std::min<std::size_t>({n, ssh_channel_window_size(channel_), kWriteChunk});
  if (room == 0) return 0;
  const int written = ssh_channel_write(channel_, src, static_cast<std::uint32_t>(room));
  more_buffered_ = true;  // writing handles the packets that came in, channel data among them
  return written < 0 ? n : static_cast<std::size_t>(written);
}

void SshSession::sendBreak() {
  if (phase_ == Phase::Open && state() == State::Open) ssh_channel_request_send_break(channel_, 0);
}

void SshSession::prepareWait(WaitList& list, bool want_read, bool want_write) {
  slot_ = -1;
  const int fd = socket();
  if (phase_ == Phase::Failed || fd < 0) return;
  if (!alive()) {  // a socket at its end stays readable: nothing to watch, the end to take
    if (phase_ != Phase::Open || want_read) list.wakeBy(list.now());
    return;
  }
  const bool pending = writePending();
  unsigned events = pending ? kFdWritable : 0;
  switch (phase_) {
    case Phase::Open:
      if (want_read) {
        events |= kFdReadable;
        if (more_buffered_ || state() == State::Closed) list.wakeBy(list.now());
      }
      // Bytes that can go out now go out in the service after the wait.
      if (want_write && !pending && state() == State::Open && ssh_channel_window_size(channel_) > 0) {
        list.wakeBy(list.now());
      }
      break;
    default: events |= kFdReadable; break;  // the server is next, or the user (the server may hang up meanwhile)
  }
  if (events != 0) slot_ = list.watch(fd, events);
}

void SshSession::serviceWait(const WaitList& list) {
  if (phase_ == Phase::Failed) return;
  if (!alive() && phase_ != Phase::Open) {
    failWithError("the connection broke");
    return;
  }
  if (slot_ < 0 || list.revents(slot_) == 0) return;
  if (writePending()) ssh_blocking_flush(session_, 0);
  if (step() == Step::HostKey || step() == Step::Question) {
    takeNews();
  } else {
    drive();
  }
}

}  // namespace zarnok
