// The protocol engines on host lines against lrzsz (sz, rz, sb, rb, sx, rx): the engine alone,
// without the rest of the program, so that many sizes and faults run in little time. lrzsz
// runs on a pseudo-terminal of its own (an exec: line, as a remote shell would run it) or on a
// socket pair behind a relay that can damage bytes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include <memory>

#include "platform/channels.h"
#include "platform/disk.h"
#include "platform/faults.h"
#include "platform/host/host_clock.h"
#include "platform/host/host_platform.h"
#include "platform/host/host_wait.h"
#include "platform/serial.h"
#include "platform/wait_core.h"
#include "transfer/xymodem_transfer.h"
#include "transfer/zmodem_receive.h"
#include "transfer/zmodem_send.h"
#include "telnet_server.h"
#include "xmodem_support.h"

namespace zarnok::e2e {
namespace {

constexpr int kSerial = 1;
constexpr int kFile = 2;

// A report that keeps what it is told.
class KeptReport : public TransferReport {
 public:
  void fileBegins(std::string_view name, std::optional<std::uint64_t>, std::uint64_t start) override {
    begun.push_back(std::string(name) + "@" + std::to_string(start));
  }
  void progress(std::uint64_t) override {}
  void fileEnds(const FileResult&) override {}
  void note(std::string_view text) override { notes.emplace_back(text); }
  bool cancelRequested() override { return false; }
  std::vector<std::string> begun;
  std::vector<std::string> notes;
};

// An engine's machine: the host clock and waits, COM1 on `line`, drive B: in a folder.
class EngineHost {
 public:
  EngineHost(const std::string& line, const std::filesystem::path& folder)
      : com1_(MakeHostSerialDevice(line)),
        com2_(MakeNoSerialDevice()),
        serial_(*com1_, *com2_, faults_),
        printers_(MakeHostPrinters("")),
        disk_(Drives(folder)),
        channels_(serial_, *printers_, disk_, faults_) {
    waits_.setSerial(&serial_);
    serial_.setWaits(&waits_);
    channels_.openSerial(kSerial, "COM1:9600,N,8,1");
  }
  ~EngineHost() { channels_.closeAll(); }
  TransferLink link() { return {channels_, waits_, clock_, kSerial, kFile}; }

 private:
  static DriveMap Drives(const std::filesystem::path& folder) {
    DriveMap map;
    map.current = folder;
    map.drives['B'] = folder;
    return map;
  }
  HostClock clock_;
  HostPollBlocker blocker_{clock_};
  WaitCore waits_{clock_, blocker_};
  FaultInjector faults_;
  std::unique_ptr<SerialDevice> com1_;
  std::unique_ptr<SerialDevice> com2_;
  SerialPort serial_;
  std::unique_ptr<Printers> printers_;
  Disk disk_;
  Channels channels_;
};

std::int64_t ModifiedOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_mtime) : -1;
}

void SetModified(const std::string& path, std::int64_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

struct Case {
  std::string name;
  Protocol protocol;
  bool send;  // we send (lrzsz receives)
  std::size_t size;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// True when a socket of this machine listens on the port (read from /proc/net/tcp).
bool ListensOn(int port) {
  std::ifstream in("/proc/net/tcp");
  char want[8];
  std::snprintf(want, sizeof want, ":%04X", port);
  for (std::string line; std::getline(in, line);) {
    if (line.find(std::string(want) + " ") != std::string::npos && line.find(" 0A ") != std::string::npos) return true;
  }
  return false;
}

// lrzsz behind a line. On its own terminal (an exec: line) as a remote shell runs it; but rx
// flushes its terminal as it ends and can take its own last ACK with it, so rx gets a socket
// (socat's socket pair behind a tcp: line), where nothing is lost.
class Peer {
 public:
  Peer(Protocol p, bool we_send, const std::string& command) {
    if (!(we_send && !IsBatchProtocol(p))) {
      line_ = "exec:" + command;
      return;
    }
    const int port = FreePort();
    const std::string listen = "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr";
    const std::string exec = "EXEC:" + Quote("sh -c " + Quote(command));
    const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
    if (::posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    // Waited for without connecting: socat serves one connection only.
    for (int i = 0; i < 500 && !ListensOn(port); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    line_ = "tcp:127.0.0.1:" + std::to_string(port);
  }
  ~Peer() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& line() const { return line_; }

 private:
  std::string line_;
  pid_t pid_ = -1;
};

class EngineAgainstLrzszTest : public ::testing::TestWithParam<Case> {
 protected:
  TempFolder ours_;    // our drive B:
  TempFolder theirs_;  // lrzsz's folder
};

std::string PeerCommand(Protocol p, bool we_send, const std::string& theirs) {
  const std::string cd = "cd " + Quote(theirs) + " && exec ";
  switch (p) {
    case Protocol::Zmodem: return cd + (we_send ? "rz -q" : "sz -q sent.dat");
    case Protocol::Ymodem: return cd + (we_send ? "rb -q" : "sb -q sent.dat");
    case Protocol::YmodemG: return cd + (we_send ? "rb -q" : "sb -q sent.dat");
    case Protocol::XmodemCrc: return cd + (we_send ? "rx -c -q got.dat" : "sx -q sent.dat");
    case Protocol::Xmodem1k: return cd + (we_send ? "rx -c -q got.dat" : "sx -k -q sent.dat");
  }
  return "";
}

TEST_P(EngineAgainstLrzszTest, TheFileArrivesWhole) {
  const Case c = GetParam();
  const std::string data = RandomBytes(c.size, static_cast<unsigned>(c.size) + 1);
  const std::int64_t when = 1600000000;
  KeptReport report;
  if (c.send) {
    { std::ofstream(ours_.file("sent.dat"), std::ios::binary) << data; }
    SetModified(ours_.file("sent.dat"), when);
    Peer peer(c.protocol, true, PeerCommand(c.protocol, true, theirs_.path().string()));
    EngineHost host(peer.line(), ours_.path());
    TransferOutcome outcome;
    if (c.protocol == Protocol::Zmodem) {
      ZmodemSend send(host.link(), report, {"B:sent.dat"});
      outcome = send.run();
    } else {
      XymodemSend send(host.link(), report, c.protocol, {"B:sent.dat"});
      outcome = send.run();
    }
    EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
    const std::string got_name = IsBatchProtocol(c.protocol) ? "sent.dat" : "got.dat";
    for (int i = 0; i < 100 && theirs_.read(got_name).size() < data.size(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string got = theirs_.read(got_name);
    if (IsBatchProtocol(c.protocol)) {
      EXPECT_TRUE(got == data) << got.size() << " bytes, not " << data.size();
      EXPECT_EQ(ModifiedOf(theirs_.file(got_name)), when);
    } else {
      EXPECT_TRUE(got.substr(0, data.size()) == data) << got.size();
    }
  } else {
    { std::ofstream(theirs_.file("sent.dat"), std::ios::binary) << data; }
    SetModified(theirs_.file("sent.dat"), when);
    Peer peer(c.protocol, false, PeerCommand(c.protocol, false, theirs_.path().string()));
    EngineHost host(peer.line(), ours_.path());
    TransferOutcome outcome;
    if (c.protocol == Protocol::Zmodem) {
      ZmodemReceive receive(host.link(), report, "B:");
      outcome = receive.run();
    } else {
      XymodemReceive receive(host.link(), report, c.protocol, IsBatchProtocol(c.protocol) ? "B:" : "B:got.dat");
      outcome = receive.run();
    }
    EXPECT_EQ(outcome.kind, TransferOutcome::Kind::Completed) << outcome.reason;
    const std::string got_name = IsBatchProtocol(c.protocol) ? "sent.dat" : "got.dat";
    const std::string got = ours_.read(got_name);
    if (IsBatchProtocol(c.protocol)) {
      EXPECT_TRUE(got == data) << got.size() << " bytes, not " << data.size();
      EXPECT_EQ(ModifiedOf(ours_.file(got_name)), when);
    } else {
      EXPECT_TRUE(got.substr(0, data.size()) == data) << got.size();
      EXPECT_EQ(got.size() % 128, 0u);
    }
  }
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::pair<Protocol, const char*> protocols[] = {{Protocol::Zmodem, "Zmodem"}, {Protocol::Ymodem, "Ymodem"},
                                                        {Protocol::YmodemG, "YmodemG"}, {Protocol::XmodemCrc, "XmodemCrc"},
                                                        {Protocol::Xmodem1k, "Xmodem1k"}};
  for (const auto& [p, pname] : protocols) {
    for (const bool send : {false, true}) {
      for (const std::size_t size : {0, 1, 1023, 1024, 1025, 8192, 100 * 1024}) {
        if (size == 0 && !IsBatchProtocol(p)) continue;
        cases.push_back({std::string(pname) + (send ? "_To_" : "_From_") + std::to_string(size), p, send, size});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Lrzsz, EngineAgainstLrzszTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace zarnok::e2e
