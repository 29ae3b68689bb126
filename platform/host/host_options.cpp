#include "platform/host/host_options.h"

#include <cctype>
#include <filesystem>
#include <sstream>

#include "platform/key_names.h"

namespace zarnok {

namespace {

std::string HelpText() {
  std::ostringstream o;
  o << "Usage: zarnok [OPTION]...\n"
       "A serial-line communications program: a terminal for bulletin boards and serial devices.\n"
       "\n"
       "Options:\n"
       "  --com1 SPEC       the line behind COM1: (default: modem)\n"
       "  --com2 SPEC       the line behind COM2: (default: none)\n"
       "  --phonebook FILE  the built-in modem's phonebook (default: qorvid.pbk in the\n"
       "                    current folder, when it is there)\n"
       "  --modem-pace      the built-in modem paces received bytes at the line's speed\n"
       "  --lpt1 PATH       the printer LPT1: appends to the file PATH\n"
       "  --lpt1 '|CMD'     the printer LPT1: is piped to the command CMD\n"
       "  --drive X=DIR     drive letter X: is the folder DIR (default: every drive is the\n"
       "                    current folder); may be given more than once\n"
       "  --help            show this help and exit\n"
       "  --version         show the version and exit\n"
       "\n"
       "SPEC is one of:\n"
       "  modem             the built-in modem: ATDT host:port dials a telnet system\n"
       "  /dev/ttyS0        a serial device (any tty path)\n"
       "  pty               a new pseudo-terminal (the first screen shows its name)\n"
       "  pty:LINK          a new pseudo-terminal with a symbolic link LINK to its other side\n"
       "  exec:COMMAND      COMMAND runs on the other side of a new pseudo-terminal; hang-up\n"
       "                    stops it, opening the port starts it again\n"
       "  tcp:HOST:PORT     a raw TCP connection, opened with the port, closed on hang-up\n"
       "  loopback          everything sent comes back\n"
       "  none              no line (opening the port fails)\n"
       "\n"
       "The data files qorvid.def, qorvid.dir and qorvid.key live in the current folder.\n"
       "zarnok needs a terminal of at least 80 columns and 25 rows.\n"
       "\n"
       "Keys (PC key: what to press on this terminal):\n";
  for (const KeyHelpLine& k : HostKeyHelp()) {
    std::string pc = k.pc_key;
    if (pc.size() < 18) pc.resize(18, ' ');
    o << "  " << pc << " " << k.host_key << "\n";
  }
  return o.str();
}

}  // namespace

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
      if (!std::filesystem::is_regular_file(value, ec)) return fail("--phonebook " + value + ": no such file");
      r.options.modem.phonebook = std::filesystem::absolute(value, ec).string();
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
      r.options.lpt1 = value;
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
