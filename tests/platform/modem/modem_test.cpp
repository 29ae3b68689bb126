// The built-in modem on its own: commands and results, dialing and the answers a call gets,
// the data state both ways, the escape with its guard times, hang-ups, flow and pace.
#include "platform/modem/modem.h"

#include <gtest/gtest.h>

#include "modem_rig.h"
#include "platform/error.h"
#include "support/platform_test_util.h"

namespace zarnok::testing {
namespace {

const std::string kOk = Framed("OK");
const std::string kError = Framed("ERROR");
const std::string kIdentification = Framed("ZARNOK built-in modem 1.1C: Hayes and PCjr commands, dials telnet and SSH");

std::string AllBytes() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}

class ModemTest : public ModemRig {
 public:
  // What a fresh modem says to the command lines, one after the other.
  std::string Transcript(const std::vector<std::string>& lines) {
    reset({});
    std::string out;
    for (const std::string& line : lines) out += Command(line);
    return out;
  }
  // Goes on line with the service and waits out the guard time.
  void Online() {
    ASSERT_EQ(DialService(), "ATDT bbs.example.org:23\r" + Framed("CONNECT 300"));
    ReadFor(1.5);
  }
};

TEST_F(ModemTest, CommandsAndTheirResults) {
  struct Case {
    std::vector<std::string> lines;
    std::string said;
  };
  const Case cases[] = {
      {{"AT"}, "AT\r" + kOk},
      {{"at"}, "at\r" + kOk},
      {{"ATE0", "AT"}, "ATE0\r" + kOk + kOk},
      {{"ATE0", "ATE1", "AT"}, "ATE0\r" + kOk + kOk + "AT\r" + kOk},
      {{"ATV0", "AT", "ATFOO"}, "ATV0\r0\rAT\r0\rATFOO\r4\r"},
      {{"ATQ1", "AT", "ATQ0"}, "ATQ1\rAT\rATQ0\r" + kOk},
      {{"ATE0V1Q0"}, "ATE0V1Q0\r" + kOk},
      {{"ATI"}, "ATI\r" + kIdentification + kOk},
      {{"ATS7?"}, "ATS7?\r" + Framed("030") + kOk},
      {{"ATS12?"}, "ATS12?\r" + Framed("050") + kOk},
      {{"ATS7=45", "ATS7?", "ATS?"}, "ATS7=45\r" + kOk + "ATS7?\r" + Framed("045") + kOk + "ATS?\r" + Framed("045") + kOk},
      {{"ATS7=45", "ATZ", "ATS7?"}, "ATS7=45\r" + kOk + "ATZ\r" + kOk + "ATS7?\r" + Framed("030") + kOk},
      {{"ATE0", "AT&F", "AT"}, "ATE0\r" + kOk + kOk + "AT\r" + kOk},
      {{"ATH", "ATH0", "ath1"}, "ATH\r" + kOk + "ATH0\r" + kOk + "ath1\r" + kOk},
      {{"ATO"}, "ATO\r" + Framed("NO CARRIER")},
      {{"ATX4L1M1&C1&D2"}, "ATX4L1M1&C1&D2\r" + kOk},
      {{"ATFOO", "ATE2", "AT S7=300"}, "ATFOO\r" + kError + "ATE2\r" + kError + "AT S7=300\r" + kError},
      {{"hello", "AT"}, "hello\rAT\r" + kOk},
      {{"\x0E" "F 3", "\x0E" "F 4", "\x0E" "T 0", "\x0E" "H"},
       "F 3\r" + kOk + "F 4\r" + kOk + "T 0\r" + kOk + "H\r" + kOk},
      {{"\x0E" "Q 1", "\x0E" "F 5"}, "Q 1\r" + kError + "F 5\r" + kError},
      {{"AT" + std::string(300, 'E')}, "AT" + std::string(300, 'E') + "\r" + kError},
  };
  for (const Case& c : cases) EXPECT_EQ(Transcript(c.lines), c.said) << c.lines.front();
}

TEST_F(ModemTest, TheAnswersADialGets) {
  struct Case {
    const char* name;
    std::function<void(ModemTest&)> setup;
    std::string dial;
    std::string said;  // after the echo
  };
  const Case cases[] = {
      {"answered", [](ModemTest& t) { t.net().listen(kHost, kPort); }, "ATDT bbs.example.org:23", Framed("CONNECT 300")},
      {"port 23 by default", [](ModemTest& t) { t.net().listen(kHost, 23); }, "ATDTbbs.example.org", Framed("CONNECT 300")},
      {"refused", [](ModemTest& t) { t.net().refuse(kHost, kPort); }, "ATDT bbs.example.org:23", Framed("BUSY")},
      {"nothing listens", [](ModemTest& t) { t.net().listen(kHost, 2323); }, "ATDT bbs.example.org:23", Framed("BUSY")},
      {"unknown host", [](ModemTest&) {}, "ATDT nowhere.example.org", Framed("NO CARRIER")},
      {"unknown number", [](ModemTest&) {}, "ATDT 555-1234", Framed("NO CARRIER")},
      {"nothing dialed", [](ModemTest&) {}, "ATD", Framed("NO CARRIER")},
      {"no network", [](ModemTest& t) { t.net().setNetworkDown(true); }, "ATDT bbs.example.org", Framed("NO DIALTONE")},
      {"basic results", [](ModemTest& t) { t.net().refuse(kHost, kPort); }, "ATX0DT bbs.example.org:23", Framed("NO CARRIER")},
      {"no speed with X0", [](ModemTest& t) { t.net().listen(kHost, kPort); }, "ATX0DT bbs.example.org:23", Framed("CONNECT")},
      {"X3 has BUSY", [](ModemTest& t) { t.net().refuse(kHost, kPort); }, "ATX3DT bbs.example.org:23", Framed("BUSY")},
      {"X2 has no BUSY", [](ModemTest& t) { t.net().refuse(kHost, kPort); }, "ATX2DT bbs.example.org:23", Framed("NO CARRIER")},
      {"digits", [](ModemTest& t) { t.net().listen(kHost, kPort); }, "ATV0DT bbs.example.org:23", "1\r"},
      {"digits for busy", [](ModemTest& t) { t.net().refuse(kHost, kPort); }, "ATV0DT bbs.example.org:23", "7\r"},
      {"PCjr dial", [](ModemTest& t) { t.net().listen(kHost, kPort); }, "\x0E" "D bbs.example.org:23", Framed("CONNECT 300")},
  };
  for (const Case& c : cases) {
    reset({});
    c.setup(*this);
    const std::string echo = c.dial[0] == '\x0E' ? c.dial.substr(1) + "\r" : c.dial + "\r";
    EXPECT_EQ(ReadFor(0) + Command(c.dial), echo + c.said) << c.name;
  }
}

TEST_F(ModemTest, NoAnswerAfterS7Seconds) {
  net().silent(kHost, kPort);
  Command("ATS7=5");
  Write("ATDT bbs.example.org:23\r");
  EXPECT_EQ(ReadFor(4.9), "ATDT bbs.example.org:23\r");
  EXPECT_EQ(ReadFor(0.2), Framed("NO ANSWER"));
  EXPECT_EQ(modem().state(), Modem::State::Command);
  EXPECT_EQ(Command("AT"), "AT\r" + kOk);
}

TEST_F(ModemTest, TheSpeedOfThePortIsTheSpeedOfTheConnection) {
  net().listen(kHost, kPort);
  port().close();
  port().open("COM1:1200,E,7,1,CS,DS");
  EXPECT_EQ(Command("ATDT bbs.example.org:23"), "ATDT bbs.example.org:23\r" + Framed("CONNECT 1200"));
  port().close();
  port().open("COM1:1200,N,8,1");
  EXPECT_EQ(Command("ATE0V0DT bbs.example.org:23"), "ATE0V0DT bbs.example.org:23\r5\r");
}

TEST_F(ModemTest, ANumberIsLookedUpInThePhonebookAtEveryDial) {
  net().listen(kHost, kPort);
  EXPECT_EQ(Command("\x0E" "D 555-1234"), "D 555-1234\r" + Framed("NO CARRIER"));
  phonebook_ = "# numbers\n5551234 bbs.example.org:23\n";
  EXPECT_EQ(Command("\x0E" "D 555-1234"), "D 555-1234\r" + Framed("CONNECT 300"));
  EXPECT_EQ(net().dialed(), std::vector<std::string>{"bbs.example.org:23"});
}

TEST_F(ModemTest, AKeyWhileDialingStopsTheDial) {
  remote().setAnswerDelay(Secs(5));
  Write("ATDT bbs.example.org:23\r");
  ReadFor(1);
  Write("\x13\x11");  // the program's flow control is no key
  EXPECT_EQ(modem().state(), Modem::State::Dialing);
  Write("\r\r");  // what the redial sends to stop a modem that is still dialing
  EXPECT_EQ(ReadFor(10), Framed("NO CARRIER"));
  EXPECT_FALSE(remote().connected());
  EXPECT_EQ(Command("AT"), "AT\r" + kOk);
}

TEST_F(ModemTest, ARepeatedLineRunsAgain) {
  Command("ATS7?");
  Write("A/");
  EXPECT_EQ(ReadFor(1), "A/" + Framed("030") + kOk);
}

TEST_F(ModemTest, ARepeatedLineDialsAgain) {
  net().refuse(kHost, kPort);
  EXPECT_EQ(Command("ATDT bbs.example.org:23"), "ATDT bbs.example.org:23\r" + Framed("BUSY"));
  net().listen(kHost, kPort);
  Write("A/");  // at once, with no CR
  EXPECT_EQ(ReadFor(1), "A/" + Framed("CONNECT 300"));
}

TEST_F(ModemTest, EveryByteValuePassesBothWays) {
  Online();
  const std::string all = AllBytes();
  remote().clearReceived();
  Write(all + all);
  EXPECT_EQ(remote().received(), all + all);
  EXPECT_NE(remote().receivedRaw().find("\xFF\xFF"), std::string::npos);  // IAC doubled on the wire
  remote().send(all + all);
  EXPECT_EQ(ReadFor(1), all + all);
}

TEST_F(ModemTest, ARawCallPassesBytesAsTheyAre) {
  SimRemote& r = net().listen("127.0.0.1", 7);
  r.setTelnet(false);
  EXPECT_EQ(Command("ATDT raw:127.0.0.1:7"), "ATDT raw:127.0.0.1:7\r" + Framed("CONNECT 300"));
  EXPECT_EQ(r.receivedRaw(), "");  // no negotiation
  const std::string all = AllBytes();
  Write(all);
  EXPECT_EQ(r.receivedRaw(), all);
  r.send(all);
  EXPECT_EQ(ReadFor(1), all);
}

TEST_F(ModemTest, TheLineCarriesEveryByteOnlyOnceBinaryIsAgreedBothWays) {
  EXPECT_TRUE(port().carriesEveryByte());  // no call: nothing in the way
  Online();
  EXPECT_TRUE(port().carriesEveryByte());
  reset({});
  // A telnet server that never answers the negotiation: a carriage return would go out as CR NUL.
  SimRemote& mute = net().listen("mute.example.org", 23);
  mute.setTelnet(false);
  Command("ATDT mute.example.org:23");
  EXPECT_FALSE(port().carriesEveryByte());
  // One that refuses BINARY from us.
  mute.sendRaw(std::string("\xFF\xFC\x00\xFF\xFE\x00", 6));  // WONT BINARY, DONT BINARY
  ReadFor(1);
  EXPECT_FALSE(port().carriesEveryByte());
  reset({});
  // A raw call has no telnet to change anything.
  net().listen("127.0.0.1", 7).setTelnet(false);
  Command("ATDT raw:127.0.0.1:7");
  EXPECT_TRUE(port().carriesEveryByte());
}

TEST_F(ModemTest, TheModemSaysWhatTerminalItIsAndItsSize) {
  Online();
  EXPECT_EQ(remote().terminalType(), "ANSI");
  EXPECT_EQ(remote().windowSize(), "80x24");  // row 25 is the status line
  port().writeRegister(SerialPort::kCom1LineControl, 0x40);  // a break
  port().writeRegister(SerialPort::kCom1LineControl, 0x00);
  EXPECT_EQ(remote().breaks(), 1);
}

TEST_F(ModemTest, TheProgramsXonAndXoffGoToTheRemoteAsData) {
  Online();
  remote().clearReceived();
  Write("\x13" "a\x11");
  EXPECT_EQ(remote().received(), "\x13" "a\x11");
}

TEST_F(ModemTest, EscapeWithGuardTimesKeepsTheCallForAtoOrAth) {
  Online();
  remote().clearReceived();
  Write("+++");
  EXPECT_EQ(ReadFor(0.9), "");
  EXPECT_EQ(ReadFor(0.2), kOk);
  EXPECT_EQ(remote().received(), "+++");  // the remote sees the pluses, as with any modem
  EXPECT_EQ(modem().state(), Modem::State::OnlineCommand);
  remote().send("kept for later");
  EXPECT_EQ(ReadFor(1), "");
  EXPECT_EQ(Command("ATO"), "ATO\r" + Framed("CONNECT 300") + "kept for later");
  Write("back");
  EXPECT_EQ(remote().received(), "+++back");
  ReadFor(1.5);
  Write("+++");
  EXPECT_EQ(ReadFor(1.5), kOk);
  EXPECT_EQ(Command("ATH"), "ATH\r" + kOk);
  EXPECT_TRUE(remote().modemHungUp());
  EXPECT_EQ(Command("ATO"), "ATO\r" + Framed("NO CARRIER"));
}

TEST_F(ModemTest, PlusesWithoutTheGuardTimesAreData) {
  struct Case {
    const char* name;
    std::string before;  // a command line before the call
    std::function<void(ModemTest&)> write;
  };
  const Case cases[] = {
      {"data just before", "", [](ModemTest& t) { t.Write("x+++"); }},
      {"data just after", "", [](ModemTest& t) { t.Write("+++"); t.ReadFor(0.5); t.Write("y"); }},
      {"too slow", "", [](ModemTest& t) { t.Write("+"); t.ReadFor(1.2); t.Write("+"); t.ReadFor(1.2); t.Write("+"); }},
      {"four of them", "", [](ModemTest& t) { t.Write("++++"); }},
      {"no escape character", "ATS2=200", [](ModemTest& t) { t.Write("+++"); }},
  };
  for (const Case& c : cases) {
    reset({});
    if (!c.before.empty()) Command(c.before);
    Online();
    c.write(*this);
    EXPECT_EQ(ReadFor(3), "") << c.name;
    EXPECT_EQ(modem().state(), Modem::State::Online) << c.name;
  }
}

// The program's own PCjr commands during a call ("T 0" before a transmission, "F 3"/"F 4" when
// the parameters change) after the guard time of silence are not data; a 14 anywhere else is.
TEST_F(ModemTest, TheProgramsCommandsDuringACallAreTakenOnlyAfterTheGuardTime) {
  struct Case {
    const char* name;
    std::function<void(ModemTest&)> write;
    std::string received;
  };
  const std::string t0 = "\x0E" "T 0\r";
  const Case cases[] = {
      {"before a transmission", [&](ModemTest& t) { t.Write(t0); t.Write("file"); }, "file"},
      {"in the same write as the data", [&](ModemTest& t) { t.Write(t0 + "file"); }, "file"},
      {"the formats", [](ModemTest& t) { t.Write("\x0E" "F 3\r"); t.ReadFor(1.5); t.Write("\x0E" "F 4\r"); }, ""},
      {"as the parser reads them", [](ModemTest& t) { t.Write("\x0E" " f  03 \r"); t.ReadFor(1.5); t.Write("\x0Et00\r"); }, ""},
      {"typed within the guard time of the 14",
       [](ModemTest& t) { t.Write("\x0E"); t.ReadFor(0.3); t.Write("T "); t.ReadFor(0.3); t.Write("0\r"); }, ""},
      {"with the port's line feed", [&](ModemTest& t) { t.Write(t0 + "\n" "file"); }, "file"},
      {"after the guard time again", [&](ModemTest& t) { t.Write(t0); t.Write("a"); t.ReadFor(1.1); t.Write(t0); t.Write("b"); }, "ab"},
      {"right after data", [&](ModemTest& t) { t.Write("x"); t.Write(t0); }, "x" + t0},
      {"after data in one write", [&](ModemTest& t) { t.Write("x" + t0); }, "x" + t0},
      {"within the guard time of data", [&](ModemTest& t) { t.Write("x"); t.ReadFor(0.9); t.Write(t0); }, "x" + t0},
      {"right after a command", [&](ModemTest& t) { t.Write(t0 + t0); }, t0},
      {"hang-up is data", [](ModemTest& t) { t.Write("\x0E" "H\r"); }, "\x0E" "H\r"},
      {"dialing is data", [](ModemTest& t) { t.Write("\x0E" "D 5551234\r"); }, "\x0E" "D 5551234\r"},
      {"a format the modem has not", [](ModemTest& t) { t.Write("\x0E" "F 5\r"); }, "\x0E" "F 5\r"},
      {"a byte no command has", [](ModemTest& t) { t.Write("\x0E" "Fx"); t.Write("y"); }, "\x0E" "Fxy"},
      {"binary", [](ModemTest& t) { t.Write(std::string("\x0E\0\xFF\x0E", 4)); }, std::string("\x0E\0\xFF\x0E", 4)},
      {"flow control", [](ModemTest& t) { t.Write("\x0E"); t.Write("\x13"); }, "\x0E\x13"},
      {"too long for a command line", [](ModemTest& t) { t.Write("\x0E" "F" + std::string(300, ' ') + "3\r"); },
       "\x0E" "F" + std::string(300, ' ') + "3\r"},
      {"not finished within the guard time", [](ModemTest& t) { t.Write("\x0E" "T"); t.ReadFor(1.1); t.Write(" 0\r"); },
       "\x0E" "T 0\r"},
  };
  for (const Case& c : cases) {
    reset({});
    Online();
    remote().clearReceived();
    c.write(*this);
    EXPECT_EQ(ReadFor(1.5), "") << c.name;  // a command has no echo and no result here
    EXPECT_EQ(remote().received(), c.received) << c.name;
    EXPECT_EQ(modem().state(), Modem::State::Online) << c.name;
  }
}

TEST_F(ModemTest, ALoneCodeFourteenAfterSilenceIsHeldForTheGuardTimeAtMost) {
  Command("ATS12=25");  // half a second
  Online();
  remote().clearReceived();
  Write("\x0E");
  EXPECT_FALSE(port().transmitterEmpty());
  ReadFor(0.45);
  EXPECT_EQ(remote().received(), "");
  ReadFor(0.1);
  EXPECT_EQ(remote().received(), "\x0E");
  EXPECT_TRUE(port().transmitterEmpty());
}

TEST_F(ModemTest, AShorterGuardTime) {
  Command("ATS12=10");  // a fifth of a second
  Online();
  Write("+++");
  EXPECT_EQ(ReadFor(0.25), kOk);
}

TEST_F(ModemTest, TheRemoteHangingUpIsNoCarrierAfterWhatItSent) {
  Online();
  remote().send("goodbye\r\n");
  remote().hangUp(Secs(0.5));
  EXPECT_EQ(ReadFor(1), "goodbye\r\n" + Framed("NO CARRIER"));
  EXPECT_EQ(modem().state(), Modem::State::Command);
  EXPECT_EQ(Command("AT"), "AT\r" + kOk);
}

TEST_F(ModemTest, ClosingThePortHangsUp) {
  Online();
  port().close();
  EXPECT_TRUE(remote().modemHungUp());
  port().open("COM1:300,N,8,1");
  EXPECT_EQ(Command("AT"), "AT\r" + kOk);  // the settings stay, the call does not
  EXPECT_EQ(Command("ATO"), "ATO\r" + Framed("NO CARRIER"));
}

TEST_F(ModemTest, ResetDuringACallHangsUp) {
  Online();
  Write("+++");
  ReadFor(1.5);
  EXPECT_EQ(Command("ATDT elsewhere.example.org"), "ATDT elsewhere.example.org\r" + kError);
  EXPECT_EQ(Command("ATZ"), "ATZ\r" + kOk);
  EXPECT_TRUE(remote().modemHungUp());
}

TEST_F(ModemTest, AFloodWaitsInTheNetworkAndNothingIsLost) {
  Online();
  std::string flood;
  for (int i = 0; flood.size() < (1u << 20); ++i) flood += "line " + std::to_string(i) + "\r\n";
  remote().send(flood);
  std::string got;
  for (int guard = 0; got.size() < flood.size() && guard < 100000; ++guard) {
    EXPECT_LE(port().buffered(), SerialPort::kBufferSize);
    got += port().read(port().bytesWaiting());  // never error 69
  }
  EXPECT_EQ(got, flood);
}

TEST_F(ModemTest, TheNetworkIsReadAheadOfThePortButNoFurtherThan64KiB) {
  Online();
  remote().send(std::string(1 << 20, 'f'));
  ASSERT_EQ(port().bytesWaiting(), 255);
  EXPECT_EQ(port().buffered(), SerialPort::kBufferSize);
  // One read took a block ahead of the port; the rest waits in the network.
  EXPECT_EQ(remote().unread(), (1u << 20) - Modem::kReadAhead);
  std::size_t got = 0;
  while (got < SerialPort::kBufferSize + 1000) got += port().read(port().bytesWaiting()).size();
  EXPECT_EQ(remote().unread(), (1u << 20) - Modem::kReadAhead);  // served from what was read
  while (port().bytesWaiting() > 0) got += port().read(port().bytesWaiting()).size();
  EXPECT_EQ(got, 1u << 20);
  EXPECT_EQ(remote().unread(), 0u);
}

TEST_F(ModemTest, AWriteWaitsWhileTheRemoteIsSlowToRead) {
  Online();
  remote().setReadRate(1000, 10000);  // 10 kB/s
  remote().clearReceived();
  std::string data;
  for (int i = 0; data.size() < 200 * 1024; ++i) data += std::to_string(i) + ",";
  const Nanos start = now();
  Write(data);
  const double took = static_cast<double>(now() - start) / kNanosPerSecond;
  EXPECT_GT(took, (data.size() - Modem::kSendHigh - 1000) / 10000.0 - 1);
  ReadFor(30);
  EXPECT_EQ(remote().received(), data);
}

TEST_F(ModemTest, AWriteThatTheRemoteTakesNothingOfRaises24) {
  Online();
  remote().setReadRate(1000, 0.001);
  EXPECT_EQ(ErrorOf([&] { Write(std::string(200 * 1024, 'x')); }), err::kDeviceTimeout);
}

TEST_F(ModemTest, PacedBytesComeAtTheLineSpeed) {
  ModemConfig config;
  config.pace = true;
  reset(config);
  net().listen(kHost, kPort);
  Write("ATDT bbs.example.org:23\r");
  EXPECT_EQ(ReadFor(5), "ATDT bbs.example.org:23\r" + Framed("CONNECT 300"));  // results are paced too
  remote().send(std::string(300, 'p'));  // ten seconds at 300 baud
  const std::size_t in_five = ReadFor(5).size();
  EXPECT_NEAR(static_cast<double>(in_five), 150.0, 3.0);
  EXPECT_EQ(in_five + ReadFor(6).size(), 300u);
}

}  // namespace
}  // namespace zarnok::testing
