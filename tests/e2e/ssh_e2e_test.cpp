// The real program's built-in modem calling real SSH servers on the loopback: Debian's sshd (a key
// from an agent, a key file, host keys unknown, accepted, refused and changed, a command in the
// shell, the escape, the remote's exit, XMODEM both ways), paramiko servers ("none" and password
// log-ins, a directory entry through the phonebook) and servers that misbehave.
#include <gtest/gtest.h>

#include "dialing/directory_record.h"
#include "e2e_support.h"
#include "ssh_support.h"
#include "xmodem_support.h"

namespace zarnok::e2e {
namespace {

// A folder for the program's run (its data files, the log) and a home of its own, whose .ssh
// holds what a test puts there.
class SshRun {
 public:
  // ssh-keygen does not create missing folders, so .ssh has to be there before a test calls
  // MakeKey(sshFile(...)), which may happen before start().
  SshRun() { std::filesystem::create_directories(home_.path() / ".ssh"); }

  std::string home() const { return home_.path().string(); }
  // Gives a path only. The file exists once a test or the program has written it.
  std::string sshFile(const std::string& name) const { return (home_.path() / ".ssh" / name).string(); }
  const TempFolder& dir() const { return dir_; }
  // start() gives the log a relative name, so it lands in the folder the program runs in. The same
  // holds for the known_hosts file that tests write through dir().
  std::string log() const { return dir_.read("zarnok.log"); }

  // Starts the program at its terminal loop, with an agent's socket or none.
  void start(const std::string& agent = "", const std::string& args = "") {
    // The inherited SSH_AUTH_SOCK is dropped first, so the agent of whoever runs the tests can't
    // log in by accident. HOME points to the run's own folder, so ~/.ssh holds nothing but what
    // the test put there. An agent's socket, when given, is set again after the removal.
    const std::string env = "env -u SSH_AUTH_SOCK HOME=" + Quote(home()) +
                            (agent.empty() ? "" : " SSH_AUTH_SOCK=" + Quote(agent)) + " ";
    tmux_ = std::make_unique<Tmux>(env + ZarnokCommand("--log zarnok.log " + args), dir_.path());
    // A failed ASSERT in a helper returns from the helper alone. The test is marked as failed, but
    // its next statement still runs.
    ASSERT_TRUE(tmux_->waitFor("Hit any key to continue ...")) << tmux_->screenText();
    tmux_->keys("Enter");
    ASSERT_TRUE(tmux_->waitFor("===Proceed ...")) << tmux_->screenText();
  }
  // tmux_ is null until start() has run, so start() must come before this and before line(),
  // dial() and escapeThen(). A reference kept by a test stays good as long as start() isn't called
  // again.
  Tmux& tmux() { return *tmux_; }
  void line(const std::string& text) {
    tmux_->type(text);
    tmux_->keys("Enter");
  }
  void dial(int port, const std::string& user = "") {
    line("ATDT ssh://" + (user.empty() ? "" : user + "@") + "127.0.0.1:" + std::to_string(port));
  }
  // The screen cleared, the escape with its guard times, then a command line.
  void escapeThen(const std::string& command) {
    // Without this, an OK already on the screen would satisfy the wait below before the escape had
    // worked.
    ASSERT_TRUE(tmux_->clearScreen()) << tmux_->screenText();
    // A Hayes modem takes +++ as the escape only with silence around it, one second by default, so
    // 1.2 seconds leave some margin. The silence after the pluses comes from the wait for OK,
    // during which nothing is typed.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    tmux_->type("+++");
    ASSERT_TRUE(tmux_->waitFor("OK", 5)) << tmux_->screenText();
    // Typed only once OK is seen: while the call is still online, the command would go to the
    // remote as text.
    line(command);
  }

 private:
  // Members are destroyed in reverse order, so tmux_ goes before the two folders its program was
  // started with. Keep it declared last.
  TempFolder dir_;
  TempFolder home_;
  std::unique_ptr<Tmux> tmux_;
};

// Waits until the screen shows `text` at least n times.
bool WaitForCount(const Tmux& t, const std::string& text, std::size_t n, double seconds = 10) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const std::string screen = t.screenText();
    std::size_t count = 0;
    // The search goes on one character after each hit, so overlapping hits count too: "aa" is
    // found twice in "aaa". The count covers what is on the screen now, not what has scrolled off
    // or been cleared.
    for (std::size_t at = screen.find(text); at != std::string::npos; at = screen.find(text, at + 1)) ++count;
    // Checked before the deadline, so the screen is read at least once even with a time of zero.
    if (count >= n) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
}

bool HaveSshd() { return ::access(kSshd, X_OK) == 0; }
// A macro and not a function, because GTEST_SKIP returns from the function it stands in: inside a
// helper it would leave the helper and the test would run on.
#define REQUIRE_SSHD() \
  if (!HaveSshd()) GTEST_SKIP() << kSshd << " is missing (scripts/install-deps.sh installs openssh-server)"

// The private key lies in a folder apart from the program's home, whose .ssh stays empty, so a
// log-in here can only have used the agent.
TEST(SshE2ETest, AKeyFromTheAgentLogsInTheShellRunsACommandAndTheEscapeWorks) {
  REQUIRE_SSHD();
  TempFolder keys;
  MakeKey(keys.file("id_ed25519"));
  SshAgent agent(keys.file("id_ed25519"));
  ASSERT_TRUE(agent.ready());
  SshdServer sshd({keys.file("id_ed25519.pub")});
  ASSERT_TRUE(sshd.ready()) << sshd.log();
  SshRun run;
  // Written before the call, so the host is already known and no question holds up the connection.
  run.dir().write("known_hosts", sshd.knownHostsLine());
  run.start(agent.socket(), "--known-hosts known_hosts");
  run.dial(sshd.port());
  Tmux& t = run.tmux();
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText() << sshd.log();
  // "# " is the prompt /bin/sh shows to root, so this wait relies on the session being root's.
  ASSERT_TRUE(t.waitFor("# ")) << t.screenText();
  // The shell works out the sum, so "zz42" appears only in the output: the echo of the typed line
  // still reads zz$((6*7)) and can't satisfy the wait. $TERM and stty show the terminal type and
  // the size that reached the remote, 24 rows by 80 columns.
  run.line("echo zz$((6*7)) $TERM $(stty size)");
  EXPECT_TRUE(t.waitFor("zz42 ansi 24 80")) << t.screenText();

  run.escapeThen("ATO");
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  // Ctrl-U is the terminal's line-kill character. Without it the shell would read +++echo as the
  // name of the command.
  t.keys("C-u");  // the shell got the pluses too, as from any modem
  run.line("echo back$((1+1))");
  EXPECT_TRUE(t.waitFor("back2")) << t.screenText();
  run.line("exit");  // the remote's exit ends the call
  EXPECT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();

  // The first call's text is off the screen, so what the waits see is the new call's: its
  // shell runs a command before the escape.
  ASSERT_TRUE(t.clearScreen()) << t.screenText();
  run.dial(sshd.port());
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  run.line("echo again$((2+2))");
  ASSERT_TRUE(t.waitFor("again4")) << t.screenText();
  run.escapeThen("ATH");
  run.line("ATI");  // no call now: the modem answers
  EXPECT_TRUE(t.waitFor("ZARNOK built-in modem")) << t.screenText();
}

TEST(SshE2ETest, AKeyFileLogsInAndAnUnknownHostIsAcceptedThenKnownOnTheNextCall) {
  REQUIRE_SSHD();
  SshRun run;
  // The program is told of no key, so it has to find this one by its name in ~/.ssh.
  MakeKey(run.sshFile("id_ed25519"));
  SshdServer sshd({run.sshFile("id_ed25519.pub")});
  ASSERT_TRUE(sshd.ready()) << sshd.log();
  run.start();  // no agent; the known hosts of ~/.ssh
  run.dial(sshd.port());
  Tmux& t = run.tmux();
  ASSERT_TRUE(t.waitFor("Accept and remember this host key (y/n)?")) << t.screenText();
  EXPECT_TRUE(t.shows("ssh: no host key of [127.0.0.1]:" + std::to_string(sshd.port()) + " is on file."));
  EXPECT_TRUE(t.shows("ED25519 key " + Fingerprint(sshd.hostKeyPub()))) << t.screenText();
  t.type("y");
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText() << sshd.log();
  ASSERT_TRUE(t.waitFor("# ")) << t.screenText();
  const std::string known = ReadWholeFile(run.sshFile("known_hosts"));
  // The program must write exactly what KnownHostsLine builds: the bracketed address with its
  // port, the key type and the key, without the comment that ends a .pub file.
  EXPECT_EQ(known, sshd.knownHostsLine());
  EXPECT_NE(Shell("ssh-keygen -F '[127.0.0.1]:" + std::to_string(sshd.port()) + "' -f " + Quote(run.sshFile("known_hosts")))
                .find("found"),
            std::string::npos);  // OpenSSH reads the line
  run.line("exit");
  ASSERT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();
  // The question of the first call would otherwise still be on the screen and fail the check below
  // that it isn't asked again.
  ASSERT_TRUE(t.clearScreen()) << t.screenText();
  run.dial(sshd.port());
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  EXPECT_FALSE(t.shows("Accept and remember")) << t.screenText();
  // A host already known adds no second line.
  EXPECT_EQ(ReadWholeFile(run.sshFile("known_hosts")), known);
  EXPECT_NE(run.log().find("accepted and added to " + run.sshFile("known_hosts")), std::string::npos) << run.log();
}

TEST(SshE2ETest, AnUnknownHostRefusedAndAChangedHostKeyNeverConnect) {
  REQUIRE_SSHD();
  SshRun run;
  MakeKey(run.sshFile("id_ed25519"));
  SshdServer sshd({run.sshFile("id_ed25519.pub")});
  ASSERT_TRUE(sshd.ready()) << sshd.log();
  run.start("", "--known-hosts known_hosts");
  run.dial(sshd.port());
  Tmux& t = run.tmux();
  ASSERT_TRUE(t.waitFor("Accept and remember this host key (y/n)?")) << t.screenText();
  t.type("n");
  ASSERT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();
  EXPECT_TRUE(t.shows("ssh: host key not accepted")) << t.screenText();
  // The test has written nothing to this file yet, so any text in it would come from the refused
  // call.
  EXPECT_EQ(run.dir().read("known_hosts"), "");

  // Another key on file for the host: a warning with both fingerprints, and the file as it was.
  TempFolder other;
  MakeKey(other.file("key"));
  // The comment line at the top lets the later comparison show that the whole file is kept, not
  // just the line of this host.
  const std::string file = "# my hosts\n" + KnownHostsLine(sshd.port(), other.read("key.pub"));
  run.dir().write("known_hosts", file);
  // NO CARRIER from the refused call has to go, or the wait for it below would be met at once.
  ASSERT_TRUE(t.clearScreen()) << t.screenText();
  run.dial(sshd.port());
  ASSERT_TRUE(t.waitFor("ssh: host key changed")) << t.screenText();
  EXPECT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();
  EXPECT_TRUE(t.shows("WARNING: the host key of [127.0.0.1]:" + std::to_string(sshd.port()) + " has changed!"));
  EXPECT_TRUE(t.shows("Offered: ED25519 key " + Fingerprint(sshd.hostKeyPub()))) << t.screenText();
  EXPECT_TRUE(t.shows("On file: ED25519 key " + Fingerprint(other.file("key.pub")))) << t.screenText();
  EXPECT_EQ(run.dir().read("known_hosts"), file);
  EXPECT_NE(run.log().find("ssh: host key not accepted"), std::string::npos) << run.log();
  EXPECT_NE(run.log().find("ssh: host key changed"), std::string::npos) << run.log();
}

TEST(SshE2ETest, AFileGoesBothWaysWithXmodemThroughTheSshShell) {
  REQUIRE_SSHD();
  SshRun run;
  MakeKey(run.sshFile("id_ed25519"));
  SshdServer sshd({run.sshFile("id_ed25519.pub")});
  ASSERT_TRUE(sshd.ready()) << sshd.log();
  const TempFolder& dir = run.dir();
  // 51203 bytes are 400 XMODEM blocks of 128 and 3 bytes more, so the last block carries 125 bytes
  // of fill. More than 255 blocks also make the one-byte block number wrap around.
  const std::string data = RandomBytes(50 * 1024 + 3, 17);
  // The remote shell and the program run on the same machine and share this folder, so both ends
  // of a transfer can be compared directly.
  dir.write("remote.dat", data);
  dir.write("LOCAL.BIN", data);
  dir.write("known_hosts", sshd.knownHostsLine());
  run.start("", "--known-hosts known_hosts");
  run.dial(sshd.port());
  Tmux& t = run.tmux();
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  ASSERT_TRUE(t.waitFor("# ")) << t.screenText();

  // The shell starts elsewhere, hence the cd. Messages on stderr would reach the same terminal as
  // the blocks, so they are thrown away. The sender can be started first because in XMODEM it
  // waits for the receiver to begin.
  run.line("cd " + Quote(dir.path().string()) + " && sx -X -q remote.dat 2>/dev/null");
  t.keys("M-r");
  ASSERT_TRUE(t.waitFor("===RECEIVE A FILE===")) << t.screenText();
  // Names typed in lower case are used in upper case: this one is stored as FETCHED.BIN.
  run.line("fetched.bin=x");
  ASSERT_TRUE(t.waitFor("===RECEIPT OF FILE B:FETCHED.BIN TERMINATED===", 60)) << t.screenText();
  EXPECT_TRUE(t.shows("***End of File - verified")) << t.screenText();
  // XMODEM carries no file length, so the fill of the last block stays in the stored file: 0x1A
  // from sx here, zero bytes from the program in the other direction below. EXPECT_TRUE keeps a
  // mismatch from printing 50 KB of binary data.
  EXPECT_TRUE(dir.read("FETCHED.BIN") == Filled(data, '\x1A')) << "the file differs";

  // As on a telnet call, rx's last ACK gets out through a pipe; if its terminal's flush still
  // takes it, the end marker goes again every ten seconds and what rx stored decides.
  ASSERT_TRUE(t.clearScreen()) << t.screenText();
  run.line("rx -X -q stored.dat 2>/dev/null | cat");
  t.keys("M-t");
  ASSERT_TRUE(t.waitFor("===TRANSMIT A FILE===")) << t.screenText();
  run.line("local.bin=x");
  ASSERT_TRUE(t.waitFor("***Sending End Marker", 60)) << t.screenText();
  // 25 seconds leave room for two repeats of the end marker, after 10 and 20 seconds. If the end
  // still isn't acknowledged, the marker must be seen repeated, and a second Alt-T stops the
  // transmission.
  if (!t.waitFor("===END OF FILE B:LOCAL.BIN===", 25)) {
    ASSERT_TRUE(t.shows("***Sending End Marker ***Sending End Marker")) << t.screenText();
    t.keys("M-t");
    ASSERT_TRUE(t.waitFor("===TRANSMISSION OF FILE B:LOCAL.BIN TERMINATED===")) << t.screenText();
  }
  EXPECT_TRUE(dir.read("stored.dat") == Filled(data, '\0')) << "the file differs";
}

TEST(SshE2ETest, TheNoneLogInOfABoardAndItsEnd) {
  TestSshServer board("none");
  ASSERT_TRUE(board.ready()) << board.output();
  SshRun run;
  run.dir().write("known_hosts", board.knownHostsLine());
  run.start("", "--known-hosts known_hosts");
  run.dial(board.port(), "guest");
  Tmux& t = run.tmux();
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText() << board.output();
  EXPECT_TRUE(t.waitFor("Welcome, guest")) << t.screenText();
  // The board reports what it was asked for: the terminal type, and the size as columns by rows.
  EXPECT_TRUE(t.waitFor("term=ansi size=80x24")) << t.screenText();
  // Compared as a whole, so a second log-in attempt would fail the test too.
  EXPECT_EQ(board.record(), "none guest\n");
  run.line("bye");  // the board drops the connection
  EXPECT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();
  run.line("ATI");
  EXPECT_TRUE(t.waitFor("ZARNOK built-in modem")) << t.screenText();
}

TEST(SshE2ETest, PasswordsRightAndWrongAndNeverSeenOrStored) {
  const std::string password = "Corr3ct-h0rse-b4ttery";
  // The first goes to the call that ends well, the other three to the call that fails. Each is
  // different, so each can be searched for by itself at the end.
  const std::vector<std::string> wrong = {"wr0ng-pass-one", "wr0ng-pass-two", "wr0ng-pass-three", "wr0ng-pass-four"};
  TestSshServer board("password", password);
  ASSERT_TRUE(board.ready()) << board.output();
  SshRun run;
  run.dir().write("known_hosts", board.knownHostsLine());
  run.start("", "--known-hosts known_hosts");
  Tmux& t = run.tmux();
  const std::string prompt = "sysop@127.0.0.1's password:";

  run.dial(board.port(), "sysop");
  ASSERT_TRUE(t.waitFor(prompt)) << t.screenText() << board.output();
  run.line(wrong[0]);
  ASSERT_TRUE(t.waitFor("Permission denied, please try again.")) << t.screenText();
  run.line(password);
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  ASSERT_TRUE(t.waitFor("Welcome, sysop")) << t.screenText();
  run.line("exit");
  ASSERT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();

  ASSERT_TRUE(t.clearScreen()) << t.screenText();
  run.dial(board.port(), "sysop");
  for (std::size_t i = 1; i <= 3; ++i) {
    // Earlier prompts stay on the screen, so a plain wait would be met at once by an old one.
    // Before wrong[2] is typed, two prompts must be showing. The count starts from zero because
    // the screen was cleared before dialing.
    ASSERT_TRUE(WaitForCount(t, prompt, i)) << t.screenText();
    run.line(wrong[i]);
  }
  ASSERT_TRUE(t.waitFor("ssh: authentication failed")) << t.screenText();
  EXPECT_TRUE(t.waitFor("NO CARRIER")) << t.screenText();
  // Two lines from the first call, wrong then right, and three from the second: the call is given
  // up after the third wrong password.
  EXPECT_EQ(board.record(), "password sysop wrong\npassword sysop right\npassword sysop wrong\n"
                            "password sysop wrong\npassword sysop wrong\n");
  EXPECT_NE(run.log().find("ssh call to sysop@127.0.0.1:" + std::to_string(board.port()) + ": ssh: authentication failed"),
            std::string::npos)
      << run.log();
  for (const std::string& secret : {password, wrong[0], wrong[1], wrong[2], wrong[3]}) {
    EXPECT_FALSE(t.shows(secret)) << t.screenText();
    // Searches each regular file below the folder, the log included, so a secret written under a
    // file name nobody expected is found as well.
    EXPECT_EQ(FilesHolding(run.dir().path(), secret), std::vector<std::string>{}) << secret;
    EXPECT_EQ(FilesHolding(run.home(), secret), std::vector<std::string>{}) << secret;
  }
}

TEST(SshE2ETest, TheBoardsOwnQuestionsAreAskedOneByOne) {
  TestSshServer board("kbdint", "4711-secret");
  ASSERT_TRUE(board.ready()) << board.output();
  SshRun run;
  run.dir().write("known_hosts", board.knownHostsLine());
  run.start("", "--known-hosts known_hosts");
  Tmux& t = run.tmux();
  run.dial(board.port(), "guest");
  ASSERT_TRUE(t.waitFor("Name:")) << t.screenText() << board.output();
  EXPECT_TRUE(t.shows("Board login")) << t.screenText();
  EXPECT_TRUE(t.shows("Two questions.")) << t.screenText();
  run.line("guest");
  ASSERT_TRUE(t.waitFor("Code:")) << t.screenText();
  EXPECT_TRUE(t.shows("Name: guest")) << t.screenText();  // the name shows, the code will not
  run.line("4711-secret");
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText();
  EXPECT_TRUE(t.waitFor("Welcome, guest")) << t.screenText();
  EXPECT_EQ(board.record(), "kbdint guest right\n");
  // Just the first digits, so that a partial echo of the code is caught too.
  EXPECT_FALSE(t.shows("4711")) << t.screenText();
  EXPECT_EQ(FilesHolding(run.dir().path(), "4711-secret"), std::vector<std::string>{});
}

TEST(SshE2ETest, AKeyWithAPassphraseAsksForIt) {
  REQUIRE_SSHD();
  const std::string passphrase = "Pa55-phr4se-of-the-key";
  SshRun run;
  MakeKey(run.sshFile("id_ed25519"), passphrase);
  SshdServer sshd({run.sshFile("id_ed25519.pub")});
  ASSERT_TRUE(sshd.ready()) << sshd.log();
  run.dir().write("known_hosts", sshd.knownHostsLine());
  run.start("", "--known-hosts known_hosts");
  Tmux& t = run.tmux();
  run.dial(sshd.port());
  const std::string key = run.sshFile("id_ed25519");
  ASSERT_TRUE(t.waitFor("Enter passphrase for key")) << t.screenText() << sshd.log();
  // A wrong passphrase first: the program must ask again within the same call, not give up the key
  // or the connection.
  run.line("not-the-passphrase");
  ASSERT_TRUE(t.waitFor("Bad passphrase, try again for key")) << t.screenText();
  run.line(passphrase);
  ASSERT_TRUE(t.waitFor("CONNECT 300")) << t.screenText() << sshd.log();
  ASSERT_TRUE(t.waitFor("# ")) << t.screenText();
  // A piece found only in the right passphrase. The wrong one typed before doesn't contain it, and
  // a long line broken at the screen's edge could hide the full text.
  EXPECT_FALSE(t.shows("phr4se")) << t.screenText();
  EXPECT_EQ(FilesHolding(run.dir().path(), passphrase), std::vector<std::string>{});
}

// A directory whose entry 1 is THE BOARD at `phone`, dialed with ATDT.
std::string DirectoryWithTheBoard(const std::string& phone) {
  // The file is 64 records: this marker, the record with the dial command, two empty ones, then
  // entries 1 to 60. The order matters, since records are simply joined and an entry is found by
  // its place.
  DirectoryRecord marker;
  marker.SetName("INITIALIII");
  std::string file = marker.Encode();
  DirectoryRecord dial;
  dial.SetPhone("ATDT");
  file += dial.Encode() + DirectoryRecord().Encode() + DirectoryRecord().Encode();
  DirectoryRecord board = BlankEntry();
  board.SetName("THE BOARD");
  board.SetPhone(phone);
  file += board.Encode();
  // Entries 2 to 60 are 59 blank records, which complete the 60 places after the four leading
  // ones.
  for (int n = 2; n <= 60; ++n) file += BlankEntry().Encode();
  return file;
}

TEST(SshE2ETest, ADirectoryEntryReachesAnSshBoardThroughThePhonebook) {
  TestSshServer board("none");
  ASSERT_TRUE(board.ready()) << board.output();
  SshRun run;
  run.dir().write("known_hosts", board.knownHostsLine());
  // The directory entry holds only the number 555-7777, and this line turns it into the address.
  // The port is chosen at run time, so the file can be written only once the board is up.
  run.dir().write("qorvid.pbk", "555-7777 ssh://visitor@127.0.0.1:" + std::to_string(board.port()) + "\n");
  run.dir().write("qorvid.dir", DirectoryWithTheBoard("555-7777"));
  run.start("", "--known-hosts known_hosts");
  Tmux& t = run.tmux();
  t.keys("M-d");
  ASSERT_TRUE(t.waitFor(" 1-THE BOARD")) << t.screenText();
  run.line("1");
  ASSERT_TRUE(t.waitFor("CONNECT")) << t.screenText() << board.output();
  EXPECT_TRUE(t.waitFor("Welcome, visitor")) << t.screenText();
  // The user name can only have come from the phonebook's address, as the directory entry has
  // none.
  EXPECT_EQ(board.record(), "none visitor\n");
}

TEST(SshE2ETest, ServersThatMisbehaveEndTheCallAndTheProgramGoesOn) {
  struct Case {
    const char* mode;
    const char* result;
    const char* reason;
  };
  // The reason for the silent server stops before the port, which differs from run to run.
  const Case cases[] = {
      {"close-in-kex", "NO CARRIER", "ssh: key exchange failed"},
      {"garbage", "NO CARRIER", "ssh: key exchange failed"},
      {"silent", "NO ANSWER", "ssh: no answer from [127.0.0.1]:"},
  };
  for (const Case& c : cases) {
    TestSshServer server(c.mode);
    ASSERT_TRUE(server.ready()) << server.output();
    // A new run for each case, so neither the screen nor the log can hold the reason of the case
    // before.
    SshRun run;
    run.start("", "--known-hosts known_hosts");
    Tmux& t = run.tmux();
    // S7 is the Hayes register for the seconds to wait for a carrier. Four seconds let the silent
    // server's call end well within the 15 allowed below.
    run.line("ATS7=4");
    run.dial(server.port());
    ASSERT_TRUE(t.waitFor(c.result, 15)) << c.mode << "\n" << t.screenText();
    EXPECT_TRUE(t.shows(c.reason)) << c.mode << "\n" << t.screenText();
    EXPECT_NE(run.log().find(c.reason), std::string::npos) << c.mode << "\n" << run.log();
    // An answer to ATI shows that the program survived and its modem takes commands again.
    run.line("ATI");
    EXPECT_TRUE(t.waitFor("ZARNOK built-in modem")) << c.mode << "\n" << t.screenText();
  }
}

}  // namespace
}  // namespace zarnok::e2e
