// Real SSH servers on the loopback for the built-in modem's end-to-end tests, each started in a
// folder of its own on a port of its own and stopped (by its process id) when the test ends:
// Debian's sshd with a host key, configuration and authorized keys of the test's, an ssh-agent,
// and the paramiko servers of ssh_test_server.py.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"
#include "net_support.h"

extern char** environ;

namespace zarnok::e2e {

constexpr const char* kSshd = "/usr/sbin/sshd";
constexpr const char* kPython = "/usr/bin/python3";

// A program started with its output going to a file; ended with SIGTERM when this goes.
class Spawned {
 public:
  Spawned(const std::vector<std::string>& argv, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Spawned() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A new key pair at `path` (and `path`.pub), with a passphrase or none.
inline void MakeKey(const std::string& path, const std::string& passphrase = "") {
  Shell("ssh-keygen -q -t ed25519 -N " + Quote(passphrase) + " -C test -f " + Quote(path));
}

// "SHA256:..." of a public key file, as ssh-keygen shows it.
inline std::string Fingerprint(const std::string& pub) {
  const std::string out = Shell("ssh-keygen -l -f " + Quote(pub));
  const std::size_t from = out.find("SHA256:");
  return from == std::string::npos ? out : out.substr(from, out.find(' ', from) - from);
}

// The known_hosts line for a host key on 127.0.0.1 at `port`.
inline std::string KnownHostsLine(int port, const std::string& pub_file_text) {
  std::stringstream words(pub_file_text);
  std::string type, key;
  words >> type >> key;
  return "[127.0.0.1]:" + std::to_string(port) + " " + type + " " + key + "\n";
}

// Every file under a folder whose bytes hold `text`.
inline std::vector<std::string> FilesHolding(const std::filesystem::path& folder, const std::string& text) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && ReadWholeFile(entry.path()).find(text) != std::string::npos) {
      found.push_back(entry.path().string());
    }
  }
  return found;
}

// Debian's sshd: key log-ins only, the client keys given, a plain /bin/sh as the shell. The
// session's HOME is a folder of the server's: bash, which runs the forced command, reads
// ~/.bashrc when sshd starts it, and the machine's own (root's) may take its time.
class SshdServer {
 public:
  explicit SshdServer(const std::vector<std::string>& authorized_pub_files) : port_(FreePort()) {
    ::mkdir("/run/sshd", 0755);  // its privilege separation folder; nothing of the system's changes
    MakeKey(dir_.file("host_key"));
    std::string keys;
    for (const std::string& pub : authorized_pub_files) keys += ReadWholeFile(pub);
    dir_.write("authorized_keys", keys);
    dir_.write("sshd_config", "ListenAddress 127.0.0.1\n"
                              "PidFile " + dir_.file("sshd.pid") + "\n"
                              "AuthorizedKeysFile " + dir_.file("authorized_keys") + "\n"
                              "UsePAM no\nStrictModes no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                              "PermitRootLogin prohibit-password\nPrintMotd no\nPrintLastLog no\n"
                              "ForceCommand exec /bin/sh -i\n"
                              "SetEnv HOME=" + dir_.path().string() + "\n");
    const std::string port = std::to_string(port_);
    server_ = std::make_unique<Spawned>(
        std::vector<std::string>{kSshd, "-D", "-e", "-f", dir_.file("sshd_config"), "-p", port, "-h", dir_.file("host_key")},
        dir_.file("sshd.log"));
  }
  bool ready() const { return server_->started() && WaitUntilListening(port_); }
  int port() const { return port_; }
  std::string hostKeyPub() const { return dir_.file("host_key.pub"); }
  std::string knownHostsLine() const { return KnownHostsLine(port_, dir_.read("host_key.pub")); }
  std::string log() const { return dir_.read("sshd.log"); }

 private:
  TempFolder dir_;
  int port_;
  std::unique_ptr<Spawned> server_;
};

// An ssh-agent holding one key; socket() is its SSH_AUTH_SOCK.
class SshAgent {
 public:
  explicit SshAgent(const std::string& key) {
    agent_ = std::make_unique<Spawned>(std::vector<std::string>{"/usr/bin/ssh-agent", "-D", "-a", socket()},
                                       dir_.file("agent.log"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket()) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    added_ = Shell("SSH_AUTH_SOCK=" + Quote(socket()) + " ssh-add " + Quote(key) + " 2>&1 && echo ADDED")
                 .find("ADDED") != std::string::npos;
  }
  bool ready() const { return added_; }
  std::string socket() const { return dir_.file("agent.sock"); }

 private:
  TempFolder dir_;
  std::unique_ptr<Spawned> agent_;
  bool added_ = false;
};

// One of ssh_test_server.py's servers; record() is what its log-ins were.
class TestSshServer {
 public:
  explicit TestSshServer(const std::string& mode, const std::string& password = "") {
    std::vector<std::string> argv = {kPython, std::string(ZARNOK_SOURCE_DIR) + "/tests/e2e/ssh_test_server.py", mode};
    if (mode == "none" || mode == "password" || mode == "kbdint") {
      MakeKey(dir_.file("host_key"));
      argv.push_back(dir_.file("host_key"));
      argv.push_back(dir_.file("record"));
    }
    if (mode == "password" || mode == "kbdint") {
      dir_.write("password", password + "\n");
      argv.push_back(dir_.file("password"));
    }
    server_ = std::make_unique<Spawned>(argv, dir_.file("output"));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (port_ == 0 && server_->started() && std::chrono::steady_clock::now() < end) {
      const std::string out = dir_.read("output");
      if (out.rfind("PORT ", 0) == 0 && out.find('\n') != std::string::npos) {
        port_ = std::atoi(out.c_str() + 5);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
  }
  bool ready() const { return port_ > 0; }
  int port() const { return port_; }
  std::string knownHostsLine() const { return KnownHostsLine(port_, dir_.read("host_key.pub")); }
  std::string hostKeyPub() const { return dir_.file("host_key.pub"); }
  std::string record() const { return dir_.read("record"); }
  std::string output() const { return dir_.read("output"); }

 private:
  TempFolder dir_;
  int port_ = 0;
  std::unique_ptr<Spawned> server_;
};

}  // namespace zarnok::e2e
