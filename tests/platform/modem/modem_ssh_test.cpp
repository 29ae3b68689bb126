// SSH calls of the built-in modem on the simulated network: the host key check and its question,
// the log-in's questions and their answers (never echoed when secret), why a call fails, the
// wait of S7, a key that stops the dial, and the call itself once the shell is open.
#include <gtest/gtest.h>

#include <algorithm>

#include "modem_rig.h"
#include "platform/modem/known_hosts.h"
#include "ssh_keys.h"

namespace zarnok::testing {
namespace {

constexpr const char* kDial = "ATDT ssh://bbs.example.org";
const std::string kEcho = std::string(kDial) + "\r";
const std::string kPasswordPrompt = "zarnok@bbs.example.org's password: ";

class ModemSshTest : public ModemRig {
 public:
  ModemSshTest() { Restart(); }

  // A new modem whose known hosts are known_hosts_ and whose log is log_.
  void Restart() {
    ModemConfig config;
    config.known_hosts.path = "/home/zarnok/.ssh/known_hosts";
    config.known_hosts.read = [this](std::string* text, std::string* why) {
      if (!readable_) *why = "Permission denied";
      *text = known_hosts_;
      return readable_;
    };
    config.known_hosts.append = [this](const std::string& line, std::string*) {
      known_hosts_ += line;
      return true;
    };
    config.log = [this](const std::string& line) { log_ += line + "\n"; };
    reset(std::move(config));
  }
  // The board's SSH server, offering kEd25519A.
  SimRemote& Board() {
    SimRemote& r = net().listenSsh(kHost);
    if (r.ssh().host_key.empty()) r.ssh().host_key = kEd25519A.blob();
    return r;
  }
  void KnowTheBoard() { known_hosts_ = "bbs.example.org " + kEd25519A.entry() + "\n"; }
  void AskForAPassword(int tries = 3) {
    Board().ssh().prompts = {{kPasswordPrompt, false, "sekrit"}};
    Board().ssh().tries = tries;
  }
  // Dials and waits for the shell, the board's key on file.
  void Online() {
    KnowTheBoard();
    Board();
    ASSERT_EQ(Command(kDial), kEcho + Framed("CONNECT 300"));
    ReadFor(1.5);
  }

  std::string known_hosts_;
  bool readable_ = true;
  std::string log_;
};

TEST_F(ModemSshTest, AnUnknownHostIsAskedForThenRememberedAndKnownOnTheNextCall) {
  Board();
  EXPECT_EQ(Command(kDial), kEcho + "\r\nssh: no host key of bbs.example.org is on file.\r\n" +
                                "ED25519 key " + kEd25519A.fingerprint + "\r\n" + SshCall::kAcceptQuestion);
  EXPECT_EQ(modem().state(), Modem::State::Dialing);
  Write("y");
  EXPECT_EQ(ReadFor(1), "y\r\n" + Framed("CONNECT 300"));
  EXPECT_EQ(known_hosts_, "bbs.example.org " + kEd25519A.entry() + "\n");
  EXPECT_NE(log_.find("host key of bbs.example.org accepted and added to /home/zarnok/.ssh/known_hosts: ED25519 key " +
                      std::string(kEd25519A.fingerprint)),
            std::string::npos)
      << log_;
  EXPECT_EQ(Board().terminalType(), "ansi");
  EXPECT_EQ(Board().windowSize(), "80x24");
  EXPECT_EQ(Board().sshUser(), "zarnok");  // nobody named: whoever runs the program

  ReadFor(1.5);
  Write("+++");
  ReadFor(1.5);
  EXPECT_EQ(Command("ATH"), "ATH\r" + Framed("OK"));
  EXPECT_TRUE(Board().modemHungUp());
  EXPECT_EQ(Command("ATDT ssh://sysop@bbs.example.org:22"), "ATDT ssh://sysop@bbs.example.org:22\r" + Framed("CONNECT 300"));
  EXPECT_EQ(Board().sshUser(), "sysop");
  EXPECT_EQ(Board().calls(), 2);
}

TEST_F(ModemSshTest, AnythingButYesToTheQuestionHangsUpAndRemembersNothing) {
  struct Case {
    const char* typed;
    std::string said;
  };
  const Case cases[] = {
      {"n", "n\r\n"},
      {"N", "N\r\n"},
      {"x", "x\r\n"},
      {"\r", "\r\n"},
      {"\x1B", "\r\n"},
      {"\x13\x11n", "n\r\n"},  // the program's flow control is no answer
      {"no", "n\r\n"},         // only the first key counts
  };
  for (const Case& c : cases) {
    Restart();
    Board();
    Command(kDial);
    Write(c.typed);
    EXPECT_EQ(ReadFor(1), c.said + "ssh: host key not accepted" + Framed("NO CARRIER")) << c.typed;
    EXPECT_EQ(known_hosts_, "") << c.typed;
    EXPECT_TRUE(Board().modemHungUp()) << c.typed;
    EXPECT_EQ(modem().state(), Modem::State::Command) << c.typed;
    EXPECT_NE(log_.find("ssh call to bbs.example.org:22: ssh: host key not accepted"), std::string::npos) << log_;
  }
}

TEST_F(ModemSshTest, AChangedKeyNeverConnectsAndTheFileStaysAsItWas) {
  struct Case {
    const char* name;
    std::string file;
    std::string reason;
    const TestKey& on_file;
  };
  const Case cases[] = {
      {"changed", "bbs.example.org " + kEd25519B.entry() + "\n", "ssh: host key changed", kEd25519B},
      {"hashed", kHashedBbs + " " + kEd25519C.entry() + "\n", "ssh: host key changed", kEd25519C},
      {"another kind", "bbs.example.org " + kEcdsa.entry() + "\n",
       "ssh: host key changed (another kind of key is on file)", kEcdsa},
  };
  for (const Case& c : cases) {
    Restart();
    known_hosts_ = c.file;
    Board().ssh().host_key = kEd25519A.blob();
    std::string said = Command(kDial);
    said += ReadFor(5);
    std::string warning = kEcho + "\r\nssh: WARNING: the host key of bbs.example.org has changed!\r\n" +
                          "Someone may be listening in, or the host has a new key.\r\n" + "Offered: ED25519 key " +
                          kEd25519A.fingerprint + "\r\n";
    warning += "On file: " + KeyKindName(c.on_file.blob()) + " key " + c.on_file.fingerprint + "\r\n";
    warning += "To call anyway, remove the line on file from /home/zarnok/.ssh/known_hosts by hand.\r\n";
    EXPECT_EQ(said, warning + c.reason + Framed("NO CARRIER")) << c.name;
    EXPECT_EQ(known_hosts_, c.file) << c.name;
    EXPECT_TRUE(Board().modemHungUp()) << c.name;
    EXPECT_NE(log_.find(c.reason), std::string::npos) << log_;
  }
}

TEST_F(ModemSshTest, ARevokedKeyOrAnUnreadableFileNeverConnects) {
  known_hosts_ = "@revoked * " + kEd25519A.entry() + "\nbbs.example.org " + kEd25519A.entry() + "\n";
  Board();
  EXPECT_EQ(Command(kDial), kEcho + "\r\nssh: WARNING: the host key of bbs.example.org has been revoked!\r\nED25519 key " +
                                kEd25519A.fingerprint + "\r\nssh: host key revoked" + Framed("NO CARRIER"));
  KnowTheBoard();
  readable_ = false;
  EXPECT_EQ(Command(kDial), kEcho + "\r\nssh: cannot read the known hosts: Permission denied" + Framed("NO CARRIER"));
}

TEST_F(ModemSshTest, APasswordIsAskedForNeverShownAndSentAsTyped) {
  KnowTheBoard();
  AskForAPassword();
  EXPECT_EQ(Command(kDial), kEcho + kPasswordPrompt);
  Write("sekxx");
  Write("\b\x7F");  // both erase
  Write("\x13rit");  // flow control is not part of it
  EXPECT_EQ(ReadFor(1), "");
  Write("\r");
  EXPECT_EQ(ReadFor(1), "\r\n" + Framed("CONNECT 300"));
  EXPECT_EQ(Board().sshAnswers(), std::vector<std::string>{"sekrit"});
  EXPECT_EQ(log_.find("sek"), std::string::npos) << log_;
}

TEST_F(ModemSshTest, AWrongPasswordIsAskedAgainThenTheLogInFails) {
  KnowTheBoard();
  AskForAPassword();
  std::string said = Command(kDial);
  for (const char* wrong : {"one\r", "two\r", "three\r"}) {
    Write(wrong);
    said += ReadFor(1);
  }
  EXPECT_EQ(said, kEcho + kPasswordPrompt + "\r\nPermission denied, please try again.\r\n" + kPasswordPrompt +
                      "\r\nPermission denied, please try again.\r\n" + kPasswordPrompt + "\r\n" +
                      "ssh: authentication failed" + Framed("NO CARRIER"));
  EXPECT_EQ(Board().sshAnswers(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_NE(log_.find("ssh call to bbs.example.org:22: ssh: authentication failed"), std::string::npos) << log_;
  for (const char* secret : {"one", "two", "three"}) EXPECT_EQ(log_.find(secret), std::string::npos) << log_;
  EXPECT_EQ(Command("AT"), "AT\r" + Framed("OK"));
}

TEST_F(ModemSshTest, AnAnswerTheServerLetsShowIsEchoedAndEdited) {
  KnowTheBoard();
  Board().ssh().prompts = {{"Board login\nName: ", true, "guest"}, {"Code\x1B[2J\x07: ", false, "42"}};
  EXPECT_EQ(Command(kDial), kEcho + "Board login\r\nName: ");  // the line end as the screen takes it
  Write("gues");
  Write("z\b");
  Write("\x15guest\r");
  EXPECT_EQ(ReadFor(1), "guesz\b \b\b \b\b \b\b \b\b \bguest\r\nCode[2J: ");  // no control characters of the server's
  Write("42\r");
  EXPECT_EQ(ReadFor(1), "\r\n" + Framed("CONNECT 300"));
  EXPECT_EQ(Board().sshAnswers(), (std::vector<std::string>{"guest", "42"}));
}

TEST_F(ModemSshTest, CtrlCAtAQuestionEndsTheCall) {
  KnowTheBoard();
  AskForAPassword();
  Command(kDial);
  Write("sek\x03");
  EXPECT_EQ(ReadFor(1), "\r\nssh: log-in abandoned" + Framed("NO CARRIER"));
  EXPECT_TRUE(Board().modemHungUp());
  EXPECT_TRUE(Board().sshAnswers().empty());
}

TEST_F(ModemSshTest, WhyACallFails) {
  struct Case {
    const char* name;
    std::function<void(ModemSshTest&)> setup;
    const char* dial;
    std::string said;  // after the echo
  };
  const Case cases[] = {
      {"refused", [](ModemSshTest& t) { t.net().refuse(kHost, 22); }, kDial,
       "\r\nssh: the connection failed" + Framed("BUSY")},
      {"unknown host", [](ModemSshTest&) {}, "ATDT ssh://nowhere.example.org",
       "\r\nssh: the connection failed" + Framed("NO CARRIER")},
      {"key exchange fails", [](ModemSshTest& t) { t.Board().ssh().kex_failure = "ssh: key exchange failed: no match"; },
       kDial, "\r\nssh: key exchange failed: no match" + Framed("NO CARRIER")},
      {"closes during the key exchange", [](ModemSshTest& t) { t.Board().ssh().hang_up_after = 0; }, kDial,
       "\r\nssh: key exchange failed: the server closed the connection" + Framed("NO CARRIER")},
      {"a damaged host key", [](ModemSshTest& t) { t.Board().ssh().host_key = "junk"; }, kDial,
       "\r\nssh: the server's host key cannot be read" + Framed("NO CARRIER")},
      {"no SSH there", [](ModemSshTest& t) { t.net().listen(kHost, 22); }, kDial,
       "\r\nssh: key exchange failed: no SSH server answered" + Framed("NO CARRIER")},
      {"no shell", [](ModemSshTest& t) { t.KnowTheBoard(); t.Board().ssh().refuse_shell = true; }, kDial,
       "\r\nssh: the server refused a shell" + Framed("NO CARRIER")},
      {"closes at the log-in",
       [](ModemSshTest& t) {
         t.KnowTheBoard();
         t.AskForAPassword();
         t.Board().ssh().hang_up_after = Secs(5);
       },
       kDial, kPasswordPrompt + "\r\nssh: the server closed the connection" + Framed("NO CARRIER")},
      {"quiet", [](ModemSshTest& t) { t.Board().ssh().kex_failure = "ssh: key exchange failed: no match"; },
       "ATQ1DT ssh://bbs.example.org", ""},
  };
  for (const Case& c : cases) {
    Restart();
    c.setup(*this);
    std::string said = Command(c.dial);
    said += ReadFor(10);
    EXPECT_EQ(said, std::string(c.dial) + "\r" + c.said) << c.name;
    EXPECT_EQ(modem().state(), Modem::State::Command) << c.name;
    EXPECT_NE(log_.find("built-in modem: ssh call to "), std::string::npos) << c.name;
  }
}

TEST_F(ModemSshTest, S7CountsWhileTheServerIsAwaitedNotWhileTheUserAnswers) {
  Command("ATS7=5");
  Board().ssh().silent = true;  // takes the call and never speaks
  Write(std::string(kDial) + "\r");
  EXPECT_EQ(ReadFor(4.9), kEcho);
  EXPECT_EQ(ReadFor(0.2), "\r\nssh: no answer from bbs.example.org (waiting for the key exchange)" + Framed("NO ANSWER"));
  EXPECT_NE(log_.find("ssh: no answer from bbs.example.org (waiting for the key exchange)"), std::string::npos);

  Board().ssh().silent = false;
  AskForAPassword();
  Command(kDial);
  ReadFor(60);  // the host key question waits for the user as long as it takes
  Write("y");
  EXPECT_EQ(ReadFor(60), "y\r\n" + kPasswordPrompt);
  Write("sekrit\r");
  EXPECT_EQ(ReadFor(1), "\r\n" + Framed("CONNECT 300"));
}

TEST_F(ModemSshTest, AKeyWhileTheModemWaitsForTheServerStopsTheDial) {
  KnowTheBoard();
  Board().setAnswerDelay(Secs(3));
  Write(std::string(kDial) + "\r");
  ReadFor(1);
  Write("\x11");
  EXPECT_EQ(modem().state(), Modem::State::Dialing);
  Write("\r");
  EXPECT_EQ(ReadFor(10), Framed("NO CARRIER"));
  EXPECT_FALSE(Board().connected());
  EXPECT_EQ(Command("AT"), "AT\r" + Framed("OK"));
}

TEST_F(ModemSshTest, TheShellGetsEveryByteBothWaysAndEndsTheCallWhenTheRemoteDoes) {
  Online();
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  Board().clearReceived();
  Write(all + all);
  EXPECT_EQ(Board().received(), all + all);
  Board().send(all + all);
  EXPECT_EQ(ReadFor(1), all + all);
  port().writeRegister(SerialPort::kCom1LineControl, 0x40);  // a break
  port().writeRegister(SerialPort::kCom1LineControl, 0x00);
  EXPECT_EQ(Board().breaks(), 1);
  Board().send("logout\r\n");
  Board().hangUp(Secs(0.5));
  EXPECT_EQ(ReadFor(1), "logout\r\n" + Framed("NO CARRIER"));
  EXPECT_EQ(modem().state(), Modem::State::Command);
}

TEST_F(ModemSshTest, EscapeOnlineAgainAndHangUp) {
  Online();
  Write("+++");
  EXPECT_EQ(ReadFor(1.5), Framed("OK"));
  Board().send("kept");
  EXPECT_EQ(Command("ATO"), "ATO\r" + Framed("CONNECT 300") + "kept");
  ReadFor(1.5);
  Write("+++");
  ReadFor(1.5);
  EXPECT_EQ(Command("ATH"), "ATH\r" + Framed("OK"));
  EXPECT_TRUE(Board().modemHungUp());
}

TEST_F(ModemSshTest, AFloodWaitsInTheNetworkAndNothingIsLost) {
  Online();
  std::string flood;
  for (int i = 0; flood.size() < (1u << 20); ++i) flood += "line " + std::to_string(i) + "\r\n";
  Board().send(flood);
  std::string got;
  for (int guard = 0; got.size() < flood.size() && guard < 100000; ++guard) {
    EXPECT_LE(port().buffered(), SerialPort::kBufferSize);
    got += port().read(port().bytesWaiting());
  }
  EXPECT_EQ(got, flood);
}

}  // namespace
}  // namespace zarnok::testing
