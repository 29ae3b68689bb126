// The Debian package: one version in the program, the manual page and debian/changelog; the
// package built with Debian's tools, unpacked, its files and binary checked, and lintian clean.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "e2e_support.h"
#include "platform/modem/phonebook.h"

namespace zarnok::e2e {
namespace {

const std::filesystem::path kSource = ZARNOK_SOURCE_DIR;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The output of `command` and, on a last line of its own, "exit N".
std::string ShellWithStatus(const std::string& command) { return Shell("{ " + command + "; } 2>&1; echo \"exit $?\""); }

// The package names of a Depends field ("libc6 (>= 2.34), libfoo1 | libfoo2").
std::set<std::string> DependedPackages(const std::string& depends) {
  std::set<std::string> names;
  std::string one_a_line = depends;
  for (char& c : one_a_line) {
    if (c == ',' || c == '|') c = '\n';
  }
  std::stringstream items(one_a_line);
  for (std::string item; std::getline(items, item);) {
    std::stringstream words(item);
    if (std::string name; words >> name) names.insert(name);
  }
  return names;
}

// The value of a control file's field, its continuation lines joined, blanks folded to one space.
std::string ControlField(const std::string& control, const std::string& name) {
  std::stringstream lines(control);
  std::string value;
  bool in_field = false;
  for (std::string line; std::getline(lines, line);) {
    if (in_field && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      value += " " + line;
    } else if (in_field) {
      break;
    } else if (line.rfind(name + ":", 0) == 0) {
      value = line.substr(name.size() + 1);
      in_field = true;
    }
  }
  std::stringstream words(value);
  std::string folded;
  for (std::string w; words >> w;) folded += (folded.empty() ? "" : " ") + w;
  return folded;
}

TEST(PackageSourceTest, ProgramManualPageAndChangelogNameOneVersion) {
  const std::string version = ZARNOK_VERSION;
  EXPECT_EQ(Shell(Quote(ZARNOK_BINARY) + " --version"), "zarnok " + version + "\n");
  // debian/changelog's newest entry: "zarnok (VERSION) DISTRIBUTION; urgency=...".
  const std::string changelog = FirstLine(ReadFile(kSource / "debian/changelog"));
  EXPECT_EQ(changelog.rfind("zarnok (" + version + ") ", 0), 0u)
      << "debian/changelog says \"" << changelog << "\", the program " << version;
  // The page's title line: .TH ZARNOK 1 DATE "zarnok VERSION" "User Commands".
  const std::string title = FirstLine(ReadFile(kSource / "docs/zarnok.1"));
  EXPECT_EQ(title.rfind(".TH ZARNOK 1 ", 0), 0u) << title;
  EXPECT_NE(title.find("\"zarnok " + version + "\""), std::string::npos)
      << "docs/zarnok.1 says \"" << title << "\", the program " << version;
}

TEST(PackageSourceTest, DependsIsLeftToTheShlibsOfTheBinary) {
  const std::string control = ReadFile(kSource / "debian/control");
  EXPECT_EQ(ControlField(control, "Depends"), "${shlibs:Depends}, ${misc:Depends}") << control;
}

// Every library CMakeLists.txt finds with pkg-config comes from a package in Build-Depends.
TEST(PackageSourceTest, BuildDependsHoldsEveryLibraryTheBuildLooksFor) {
  const std::string cmake = ReadFile(kSource / "CMakeLists.txt");
  // pkg_check_modules(PREFIX [REQUIRED] [QUIET] [IMPORTED_TARGET] MODULE...)
  std::set<std::string> modules;
  for (std::size_t at = cmake.find("pkg_check_modules("); at != std::string::npos;
       at = cmake.find("pkg_check_modules(", at + 1)) {
    const std::size_t open = at + std::string("pkg_check_modules(").size();
    std::stringstream words(cmake.substr(open, cmake.find(')', open) - open));
    std::string word;
    words >> word;  // the prefix of the variables
    while (words >> word) {
      if (word == "REQUIRED" || word == "QUIET" || word == "IMPORTED_TARGET" || word == "GLOBAL") continue;
      modules.insert(word.substr(0, word.find_first_of("<>=")));  // "libssh>=0.10" is libssh
    }
  }
  ASSERT_TRUE(modules.count("ncursesw")) << cmake;
  const std::string control = ReadFile(kSource / "debian/control");
  const std::set<std::string> build_depends = DependedPackages(ControlField(control, "Build-Depends"));
  ASSERT_FALSE(build_depends.empty()) << control;
  for (const std::string& module : modules) {
    const std::string pc = FirstLine(Shell("pkg-config --variable=pcfiledir " + Quote(module))) + "/" + module + ".pc";
    const std::string owner = FirstLine(Shell("dpkg -S " + Quote(pc) + " 2>/dev/null | sed 's/[:,].*//'"));
    ASSERT_FALSE(owner.empty()) << "no package holds " << pc;
    EXPECT_TRUE(build_depends.count(owner)) << owner << " (" << module << ") is missing from Build-Depends";
  }
}

TEST(PackageSourceTest, ExamplePhonebookIsReadWhole) {
  const Phonebook book = Phonebook::Read(ReadFile(kSource / "docs/examples/qorvid.pbk"));
  EXPECT_EQ(book.skippedLines(), 0);
  ASSERT_GE(book.entries().size(), 2u);
  const PhonebookEntry* entry = book.find("555-1234");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->target.host, "bbs.example.org");
}

// The packages that hold the shared libraries `binary` needs (readelf's NEEDED, found by ldd).
std::set<std::string> PackagesOfNeededLibraries(const std::string& binary) {
  const std::string script =
      "for lib in $(readelf -d " + Quote(binary) + " | sed -n 's/.*Shared library: \\[\\(.*\\)\\]/\\1/p'); do\n"
      "  path=$(ldd " + Quote(binary) + " | awk -v l=\"$lib\" '$1 == l {print $3}')\n"
      "  dpkg -S \"$path\" 2>/dev/null || dpkg -S \"${path#/usr}\" 2>/dev/null || dpkg -S \"/usr$path\" 2>/dev/null ||"
      " echo \"none-for-$lib: \"\n"
      "done | sed 's/[:,].*//' | sort -u\n";
  std::set<std::string> packages;
  std::stringstream out(Shell("bash -c " + Quote(script)));
  for (std::string p; std::getline(out, p);) packages.insert(p);
  return packages;
}

// Builds the package the way `make deb` does (dpkg-buildpackage in a copy of the source in a
// temporary folder), so nothing collides with the suite's own build folders.
TEST(PackageE2ETest, BuildsInstallableFilesThatLintianPasses) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the package is built with Debian's flags, not this build's: the plain pass checks it";
#endif
  TempFolder work;
  const auto start = std::chrono::steady_clock::now();
  const std::string built = ShellWithStatus("JOBS=4 TMPDIR=" + Quote(work.path().string()) + " " +
                                            Quote((kSource / "scripts/build-deb.sh").string()) + " " +
                                            Quote(work.file("dist")));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(built.find("\nexit 0\n"), std::string::npos) << built;
  const std::string arch = FirstLine(Shell("dpkg-architecture -q DEB_HOST_ARCH"));
  const std::string deb = work.file("dist/zarnok_" + std::string(ZARNOK_VERSION) + "_" + arch + ".deb");
  ASSERT_TRUE(std::filesystem::exists(deb)) << built;
  RecordProperty("build_seconds", std::to_string(static_cast<int>(seconds)));

  const std::filesystem::path root = work.path() / "root";
  ASSERT_EQ(ShellWithStatus("dpkg-deb -x " + Quote(deb) + " " + Quote(root.string())), "exit 0\n");
  const std::filesystem::path binary = root / "usr/bin/zarnok";
  const std::filesystem::path doc = root / "usr/share/doc/zarnok";
  struct stat st {};
  ASSERT_EQ(::stat(binary.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  for (const std::filesystem::path& file :
       {root / "usr/share/man/man1/zarnok.1.gz", doc / "copyright", doc / "changelog.gz", doc / "examples/qorvid.pbk",
        root / "usr/share/bash-completion/completions/zarnok"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
  }
  EXPECT_TRUE(std::filesystem::exists(doc / "README.md") || std::filesystem::exists(doc / "README.md.gz"));
  EXPECT_EQ(ReadFile(root / "usr/share/bash-completion/completions/zarnok"), ReadFile(kSource / "completion/zarnok.bash"));
  EXPECT_EQ(ReadFile(doc / "examples/qorvid.pbk"), ReadFile(kSource / "docs/examples/qorvid.pbk"));
  EXPECT_EQ(Shell("zcat " + Quote((root / "usr/share/man/man1/zarnok.1.gz").string())), ReadFile(kSource / "docs/zarnok.1"));

  // The unpacked binary runs and is the program of this source.
  EXPECT_EQ(Shell(Quote(binary.string()) + " --version"), "zarnok " + std::string(ZARNOK_VERSION) + "\n");
  EXPECT_EQ(Shell(Quote(binary.string()) + " --help"), Shell(Quote(ZARNOK_BINARY) + " --help"));

  // Depends names the package of every library the binary needs (dh_shlibdeps at work).
  const std::string control = Shell("dpkg-deb -f " + Quote(deb));
  EXPECT_EQ(ControlField(control, "Package"), "zarnok");
  EXPECT_EQ(ControlField(control, "Version"), ZARNOK_VERSION);
  const std::string depends = ControlField(control, "Depends");
  const std::set<std::string> depended = DependedPackages(depends);
  const std::set<std::string> needed = PackagesOfNeededLibraries(binary.string());
  std::string listed;
  for (const std::string& package : needed) listed += " " + package;
  EXPECT_TRUE(needed.count("libc6")) << listed;
  for (const std::string& package : needed) {
    EXPECT_TRUE(depended.count(package)) << package << " is missing from Depends: " << depends;
  }

  // lintian: no errors, no warnings (it only remarks that it runs as root).
  std::string lint = ShellWithStatus("lintian --fail-on error,warning " + Quote(deb));
  const std::string as_root = "running with root privileges is not recommended!\n";
  if (const std::size_t at = lint.find(as_root); at != std::string::npos) lint.erase(at, as_root.size());
  EXPECT_EQ(lint, "exit 0\n");
}

}  // namespace
}  // namespace zarnok::e2e
