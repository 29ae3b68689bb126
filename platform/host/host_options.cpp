#include "platform/host/host_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/host/host_sound.h"
#include "platform/host/key_decoder.h"
#include "platform/key_names.h"

namespace zarnok {

namespace {

constexpr std::size_t kHelpWidth = 80;
constexpr std::size_t kPcKeyColumn = 22;  // the PC key's column; longer names get a line of their own
constexpr std::size_t kIndent = 2;
constexpr std::size_t kGap = 2;

// Why `path` cannot be read as a file ("" when it can): missing, a folder, a device or pipe, or
// what the host says when it is opened.
std::string WhyNotAReadableFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? "no such file" : std::strerror(errno);
  if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "is a device or a pipe, not a file";
  if (::access(path.c_str(), R_OK) != 0) return std::strerror(errno);
  return {};
}

constexpr int kMaxEscDelayMs = 10000;

// A number of milliseconds, digits only, at most kMaxEscDelayMs.
bool ParseEscDelay(const std::string& text, int* ms) {
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > kMaxEscDelayMs) return false;
  *ms = value;
  return true;
}

// Words of `text` in lines of at most `width` characters (a longer word stands alone).
std::vector<std::string> WrapWords(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::istringstream words(text);
  std::string line;
  for (std::string word; words >> word;) {
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines.push_back(line);
      line.clear();
    }
    if (!line.empty()) line += ' ';
    line += word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// A file the program can create or append to: its folder exists and it is not a folder itself.
bool WritableFilePath(const std::string& path, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    *why = "is a folder, not a file";
    return false;
  }
  fs::path folder = fs::path(path).parent_path();
  if (folder.empty()) folder = ".";
  if (!fs::is_directory(folder, ec)) {
    *why = "the folder " + folder.string() + " does not exist";
    return false;
  }
  return true;
}

}  // namespace

std::string KeyHelpTable(const std::vector<KeyHelpLine>& keys) {
  const std::size_t host_column = kIndent + kPcKeyColumn + kGap;
  const std::string hang(host_column, ' ');
  std::string out;
  for (const KeyHelpLine& k : keys) {
    std::string line = std::string(kIndent, ' ') + k.pc_key;
    if (line.size() + kGap > host_column) {
      out += line + "\n";
      line = hang;
    }
    line.resize(host_column, ' ');
    bool first = true;
    for (const std::string& piece : WrapWords(k.host_key, kHelpWidth - host_column)) {
      out += (first ? line : hang) + piece + "\n";
      first = false;
    }
  }
  return out;
}

namespace {

std::string HelpText() {
  std::ostringstream o;
  o << "Usage: zarnok [OPTION]...\n"
       "A serial-line communications program: a terminal for bulletin boards and serial\n"
       "devices.\n"
       "\n"
       "Options:\n"
       "  --com1 SPEC       the line behind COM1: (default: modem)\n"
       "  --com2 SPEC       the line behind COM2: (default: none)\n"
       "  --phonebook FILE  the built-in modem's phonebook (default: qorvid.pbk in the\n"
       "                    current folder, when it is there)\n"
       "  --modem-pace      the built-in modem paces received bytes at the line's speed\n"
       "  --known-hosts FILE\n"
       "                    the host keys the built-in modem's SSH calls check and\n"
       "                    remember, in OpenSSH's format (default: ~/.ssh/known_hosts)\n"
       "  --lpt1 PATH       the printer LPT1: appends to the file PATH\n"
       "  --lpt1 '|CMD'     the printer LPT1: is piped to the command CMD\n"
       "  --drive X=DIR     drive letter X: is the folder DIR (default: every drive is\n"
       "                    the current folder); may be given more than once\n"
       "  --log FILE        append every error the program meets to FILE, with its time,\n"
       "                    place and reason\n"
       "  --sound MODE      where beeps, tones and music go (default: alsa when an\n"
       "                    ALSA device opens, else bell)\n"
       "  --esc-delay MS    how long Esc waits for the next key before it counts as Esc\n"
       "                    alone: a key within MS milliseconds makes it Alt with that\n"
       "                    key (default: ESCDELAY from the environment, else 35)\n"
       "  --ansi            read received text as ANSI whatever the line: what today's\n"
       "                    bulletin boards send (colours, cursor moves, music) and the\n"
       "                    terminal \"ansi\" that hosts' full-screen programs drive (vi,\n"
       "                    less, top); the default on the built-in modem\n"
       "  --pcjr            read received text as the PC Jr's own escape sequences\n"
       "                    whatever the line; the default on every other line\n"
       "                    (the last of --ansi and --pcjr counts)\n"
       "  --no-auto-zmodem  a ZMODEM sender's start in received text does not start a\n"
       "                    receive by itself (it does by default)\n"
       "  --help            show this help and exit\n"
       "  --version         show the version and exit\n"
       "\n"
       "SPEC is one of:\n"
       "  modem             the built-in modem: ATDT host:port dials a telnet system,\n"
       "                    ATDT ssh://user@host:port an SSH system\n"
       "  /dev/ttyS0        a serial device (any tty path)\n"
       "  pty               a new pseudo-terminal (the first screen shows its name)\n"
       "  pty:LINK          a new pseudo-terminal with a symbolic link LINK to its other\n"
       "                    side\n"
       "  exec:COMMAND      COMMAND runs on the other side of a new pseudo-terminal, as\n"
       "                    on a login: 80x24, TERM=dumb (a command may set its own:\n"
       "                    exec:TERM=ibm3101 /bin/sh); hang-up stops it, opening the\n"
       "                    port starts it again\n"
       "  tcp:HOST:PORT     a raw TCP connection, made when the port opens, closed on\n"
       "                    hang-up\n"
       "  loopback          everything sent comes back\n"
       "  none              no line (opening the port fails)\n"
       "\n"
       "A tcp:, pty or exec: line has no modem: the modem commands reach the peer.\n"
       "\n"
       "MODE is one of:\n"
       "  alsa              square waves through ALSA's default device (PulseAudio and\n"
       "                    PipeWire users hear them too)\n"
       "  alsa:DEVICE       the same through another ALSA device\n"
       "  bell              beeps ring the terminal's bell; other tones are silent\n"
       "  wav:PATH          everything played, written into the WAV file PATH (16-bit\n"
       "                    mono, 44100 Hz), one sound after another\n"
       "  none              no sound\n"
       "\n"
       "The data files qorvid.def, qorvid.dir and qorvid.key live in the current folder.\n"
       "zarnok needs a terminal of at least 80 columns and 25 rows.\n"
       "\n"
       "Keys (PC key: what to press on this terminal):\n";
  o << KeyHelpTable(HostKeyHelp());
  return o.str();
}

}  // namespace

Nanos EscDelayFor(const HostOptions& options, const char* escdelay_env) {
  int ms = options.esc_delay_ms;
  if (ms < 0 && (escdelay_env == nullptr || !ParseEscDelay(escdelay_env, &ms))) return KeyDecoder::kEscTimeout;
  return static_cast<Nanos>(ms) * 1'000'000;
}

CommandLineResult ParseCommandLine(const std::vector<std::string>& args) {
  CommandLineResult r;
  auto fail = [&](std::string message) {
    r.action = CommandLineAction::Error;
    r.message = std::move(message);
    return r;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    std::string opt = args[i];
    std::string value;
    bool has_value = false;
    if (auto eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = opt.substr(eq + 1);
      opt = opt.substr(0, eq);
      has_value = true;
    }
    auto take_value = [&]() -> bool {
      if (has_value) return true;
      if (i + 1 >= args.size()) return false;
      value = args[++i];
      return true;
    };
    if (opt == "--help" || opt == "-h") {
      r.action = CommandLineAction::Help;
      r.message = HelpText();
      return r;
    }
    if (opt == "--version") {
      r.action = CommandLineAction::Version;
      r.message = std::string("zarnok ") + ZARNOK_VERSION + "\n";
      return r;
    }
    if (opt == "--no-auto-zmodem") {
      if (has_value) return fail("--no-auto-zmodem takes no value");
      r.options.autoZmodem = false;
      continue;
    }
    if (opt == "--ansi" || opt == "--pcjr") {
      if (has_value) return fail(opt + " takes no value");
      r.options.display = opt == "--ansi" ? DisplayChoice::Ansi : DisplayChoice::PcJr;
      continue;
    }
    if (opt == "--com1" || opt == "--com2") {
      if (!take_value()) return fail(opt + " needs a line, for example " + opt + " /dev/ttyS0");
      std::string why;
      if (!ValidSerialSpec(value, &why)) return fail(opt + " " + value + ": " + why);
      (opt == "--com1" ? r.options.com1 : r.options.com2) = value;
      continue;
    }
    if (opt == "--phonebook") {
      if (!take_value() || value.empty()) return fail("--phonebook needs a file name");
      std::error_code ec;
      if (const std::string why = WhyNotAReadableFile(value); !why.empty()) return fail("--phonebook " + value + ": " + why);
      r.options.modem.phonebook = std::filesystem::absolute(value, ec).string();
      continue;
    }
    if (opt == "--known-hosts") {
      if (!take_value() || value.empty()) return fail("--known-hosts needs a file name");
      std::string why;
      if (!WritableFilePath(value, &why)) return fail("--known-hosts " + value + ": " + why);
      std::error_code ec;
      r.options.modem.known_hosts = std::filesystem::absolute(value, ec).string();
      continue;
    }
    if (opt == "--esc-delay") {
      if (!take_value() || !ParseEscDelay(value, &r.options.esc_delay_ms))
        return fail("--esc-delay needs a number of milliseconds from 0 to " + std::to_string(kMaxEscDelayMs));
      continue;
    }
    if (opt == "--modem-pace") {
      if (has_value) return fail("--modem-pace takes no value");
      r.options.modem.pace = true;
      continue;
    }
    if (opt == "--lpt1") {
      if (!take_value() || value.empty() || value == "|")
        return fail("--lpt1 needs a file name or '|COMMAND'");
      std::string why;
      if (value.front() != '|' && !WritableFilePath(value, &why)) return fail("--lpt1 " + value + ": " + why);
      r.options.lpt1 = value;
      continue;
    }
    if (opt == "--log") {
      if (!take_value() || value.empty()) return fail("--log needs a file name");
      std::string why;
      if (!WritableFilePath(value, &why)) return fail("--log " + value + ": " + why);
      r.options.log = value;
      continue;
    }
    if (opt == "--sound") {
      if (!take_value()) return fail("--sound needs a mode: alsa, alsa:DEVICE, bell, wav:PATH or none");
      std::string why;
      if (!ValidSoundMode(value, &why)) return fail("--sound " + value + ": " + why);
      if (value.rfind("wav:", 0) == 0 && !WritableFilePath(value.substr(4), &why))
        return fail("--sound " + value + ": " + why);
      r.options.sound = value;
      continue;
    }
    if (opt == "--drive") {
      if (!take_value()) return fail("--drive needs X=DIR, for example --drive B=/srv/files");
      if (value.size() < 3 || !std::isalpha(static_cast<unsigned char>(value[0])) || value[1] != '=')
        return fail("--drive " + value + ": expected a drive letter, '=' and a folder (B=/srv/files)");
      const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      std::filesystem::path dir = value.substr(2);
      std::error_code ec;
      if (!std::filesystem::is_directory(dir, ec))
        return fail("--drive " + value + ": " + dir.string() + " is not a folder");
      r.options.drives.drives[letter] = std::filesystem::absolute(dir, ec);
      continue;
    }
    return fail("unknown option " + args[i] + " (see zarnok --help)");
  }
  return r;
}

}  // namespace zarnok
