// A pseudo-terminal as the serial line: another program (a terminal emulator, a test peer)
// attaches to the slave side, or to a symlink that names it, and talks to the port.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/host/exit_cleanup.h"
#include "platform/host/serial_host_lines.h"

namespace zarnok {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

std::string ReadLink(const std::string& path) {
  char target[4096];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<std::size_t>(n));
}

// Makes `link` a symlink to `target`, replacing a symlink already there (a previous run's)
// but nothing else.
void PlaceLink(const std::string& target, const std::string& link) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (symlink(target.c_str(), link.c_str()) == 0) return;
    if (errno != EEXIST) Fail("cannot create " + link);
    struct stat st {};
    if (lstat(link.c_str(), &st) != 0) continue;  // gone meanwhile: try again
    if (!S_ISLNK(st.st_mode)) {
      throw std::runtime_error(link + " exists and is not a symlink; refusing to replace it");
    }
    if (unlink(link.c_str()) != 0 && errno != ENOENT) Fail("cannot replace " + link);
  }
  Fail("cannot create " + link);
}

class PtyLine final : public FdSerialLine {
 public:
  explicit PtyLine(std::string link) : link_(std::move(link)) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("cannot create a pseudo-terminal");
    try {
      openSlave();
      if (!link_.empty()) {
        PlaceLink(slave_path_, link_);
        RemoveLinkAtSignal(link_, slave_path_);
      }
    } catch (...) {
      closeAll();
      throw;
    }
  }

  ~PtyLine() override {
    close();
    if (!link_.empty()) {
      ForgetLinkAtSignal(link_);
      if (ReadLink(link_) == slave_path_) unlink(link_.c_str());
    }
    closeAll();
  }

  void open(const SerialParams& params) override {
    if (!isOpen()) attach(master_);
    discardInput();  // what came while the port was closed is stale
    setDataMask(DataMaskFor(params.data_bits));  // no framing: 7 data bits lose the 8th bit here
  }

  void close() override {
    if (isOpen()) detach();  // the master stays open for the peer
  }

  std::string describe() const override {
    return link_.empty() ? slave_path_ : slave_path_ + " (" + link_ + ")";
  }

 private:
  void openSlave() {
    char name[256];
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname_r(master_, name, sizeof name) != 0)
      Fail("cannot set up a pseudo-terminal");
    slave_path_ = name;
    // Held open for the line's life, so the master does not see a hang-up before a peer comes.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) Fail("cannot open " + slave_path_);
    termios t{};
    if (tcgetattr(slave_, &t) != 0) Fail("cannot read the modes of " + slave_path_);
    cfmakeraw(&t);
    if (tcsetattr(slave_, TCSANOW, &t) != 0) Fail("cannot set raw mode on " + slave_path_);
  }

  void closeAll() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
  }

  std::string link_;
  std::string slave_path_;
  int master_ = -1;
  int slave_ = -1;
};

}  // namespace

std::unique_ptr<FdSerialLine> MakePtyLine(const std::string& link) { return std::make_unique<PtyLine>(link); }

}  // namespace zarnok
