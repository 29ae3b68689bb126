#include "platform/modem/ssh_call.h"

#include "platform/modem/known_hosts.h"

namespace zarnok {

namespace {

constexpr std::size_t kQuestionLimit = 2048;  // of a question's text from the server
constexpr std::size_t kReasonLimit = 200;

// Keys that are no answer: the program's flow control.
bool IsFlowControl(char c) { return c == '\x11' || c == '\x13'; }

std::string Described(std::string_view key) { return KeyKindName(key) + " key " + KeyFingerprint(key); }

}  // namespace

std::string ScreenSafeText(std::string_view text, std::size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() + 2 > limit) break;
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\r\n";
    } else if (u >= 0x20 && u != 0x7F) {
      out.push_back(c);  // bytes above 127 show as the screen's own characters
    } else if (c == '\t') {
      out.push_back(' ');
    }
  }
  return out;
}

SshCall::SshCall(SshLink& link, const DialTarget& target, const KnownHostsStore& known_hosts)
    : link_(link), target_(target), known_hosts_(known_hosts) {}

SshCall::Progress SshCall::advance(std::string* screen) {
  for (;;) {
    if (failed_) return Progress::Failed;
    if (link_.step() == SshLink::Step::Ended) {
      asking_ = Asking::Nothing;
      fail(link_.reason().empty() ? "ssh: the call ended" : link_.reason());
      continue;
    }
    if (asking_ != Asking::Nothing) return Progress::Asking;
    switch (link_.step()) {
      case SshLink::Step::Working: return Progress::Working;
      case SshLink::Step::HostKey:
        if (host_key_checked_) return Progress::Working;
        if (const Progress p = checkHostKey(screen); p != Progress::Working) return p;
        continue;
      case SshLink::Step::Question: {
        const SshQuestion& q = link_.question();
        show(ScreenSafeText(q.text, kQuestionLimit), screen);
        echo_ = q.echo;
        answer_.wipe();
        asking_ = Asking::Answer;
        return Progress::Asking;
      }
      case SshLink::Step::Shell: return Progress::Connected;
      case SshLink::Step::Ended: continue;
    }
  }
}

// Known: the log-in goes on. Unknown: the user decides. Anything else never connects.
SshCall::Progress SshCall::checkHostKey(std::string* screen) {
  host_key_checked_ = true;
  const std::string& key = link_.hostKey();
  const std::string name = KnownHostName(target_.host, target_.port);
  if (KeyTypeName(key).empty()) {
    fail("ssh: the server's host key cannot be read");
    return Progress::Failed;
  }
  std::string text, why;
  if (!known_hosts_.read || !known_hosts_.read(&text, &why)) {
    fail("ssh: cannot read the known hosts: " + why);
    return Progress::Failed;
  }
  const HostKeyCheck check = CheckHostKey(text, target_.host, target_.port, key);
  switch (check.verdict) {
    case HostKeyVerdict::Known: link_.trustHostKey(); return Progress::Working;
    case HostKeyVerdict::Unknown:
      show("\r\nssh: no host key of " + name + " is on file.\r\n" + Described(key) + "\r\n" + kAcceptQuestion, screen);
      asking_ = Asking::HostKey;
      return Progress::Asking;
    case HostKeyVerdict::Revoked:
      show("\r\nssh: WARNING: the host key of " + name + " has been revoked!\r\n" + Described(key) + "\r\n", screen);
      fail("ssh: host key revoked");
      return Progress::Failed;
    case HostKeyVerdict::Changed:
    case HostKeyVerdict::OtherKind: {
      std::string warning = "\r\nssh: WARNING: the host key of " + name + " has changed!\r\n" +
                            "Someone may be listening in, or the host has a new key.\r\n" + "Offered: " +
                            Described(key) + "\r\n";
      for (const std::string& known : check.known_keys) warning += "On file: " + Described(known) + "\r\n";
      warning += "To call anyway, remove the line on file from " + known_hosts_.path + " by hand.\r\n";
      show(warning, screen);
      fail(check.verdict == HostKeyVerdict::Changed ? "ssh: host key changed"
                                                    : "ssh: host key changed (another kind of key is on file)");
      return Progress::Failed;
    }
  }
  return Progress::Failed;
}

void SshCall::typed(std::string_view bytes, std::string* screen) {
  for (char c : bytes) {
    if (asking_ == Asking::HostKey) {
      answerHostKey(c, screen);
    } else if (asking_ == Asking::Answer) {
      answerQuestion(c, screen);
    }
    // What comes after an answer, before the next question, is dropped.
  }
}

void SshCall::answerHostKey(char c, std::string* screen) {
  if (IsFlowControl(c)) return;
  asking_ = Asking::Nothing;
  const bool yes = c == 'y' || c == 'Y';
  show(std::string(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F ? 1 : 0, c) + "\r\n", screen);
  if (!yes) {
    fail("ssh: host key not accepted");
    return;
  }
  const std::string& key = link_.hostKey();
  std::string why;
  if (known_hosts_.append && known_hosts_.append(KnownHostsLine(target_.host, target_.port, key), &why)) {
    note_ = "host key of " + KnownHostName(target_.host, target_.port) + " accepted and added to " +
            known_hosts_.path + ": " + Described(key);
  } else {
    show("ssh: the host key could not be remembered: " + ScreenSafeText(why, kReasonLimit) + "\r\n", screen);
    note_ = "host key of " + KnownHostName(target_.host, target_.port) + " accepted for this call, not remembered: " + why;
  }
  link_.trustHostKey();
}

void SshCall::answerQuestion(char c, std::string* screen) {
  switch (c) {
    case '\r':
    case '\n':
      show("\r\n", screen);
      asking_ = Asking::Nothing;
      link_.answer(answer_);
      answer_.wipe();
      return;
    case '\b':
    case '\x7F':
      if (echo_ && !answer_.empty()) show("\b \b", screen);
      answer_.pop();
      return;
    case '\x15':  // Ctrl-U: the answer so far goes
      if (echo_) {
        for (std::size_t i = 0; i < answer_.size(); ++i) show("\b \b", screen);
      }
      answer_.wipe();
      return;
    case '\x03':  // Ctrl-C: no answer, no call
      show("\r\n", screen);
      answer_.wipe();
      asking_ = Asking::Nothing;
      fail("ssh: log-in abandoned");
      return;
    default:
      if (static_cast<unsigned char>(c) < 0x20) return;  // flow control and other control keys
      if (answer_.push(c) && echo_) show(std::string(1, c), screen);
  }
}

void SshCall::fail(std::string reason) {
  if (failed_) return;
  failed_ = true;
  reason_ = ScreenSafeText(reason, kReasonLimit);
}

void SshCall::show(std::string_view text, std::string* screen) {
  if (text.empty()) return;
  screen->append(text);
  at_line_start_ = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
}

std::string SshCall::reasonLine() const { return (at_line_start_ ? "" : "\r\n") + reason_; }

std::string SshCall::noAnswerReason() const {
  return "ssh: no answer from " + KnownHostName(target_.host, target_.port) + " (waiting for " + link_.waitingFor() + ")";
}

std::string SshCall::takeNote() {
  std::string note;
  note.swap(note_);
  return note;
}

}  // namespace zarnok
