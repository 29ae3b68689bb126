// Installing: the binary, the man page and the bash completion land under PREFIX, staged under
// DESTDIR, and the installed binary runs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e_support.h"

namespace zarnok::e2e {
namespace {

TEST(InstallE2ETest, PutsTheBinaryAndTheManPageUnderThePrefix) {
  TempFolder stage;
  const std::string build = std::filesystem::path(ZARNOK_BINARY).parent_path().string();
  const std::string out = Shell("DESTDIR=" + Quote(stage.path().string()) + " cmake --install " + Quote(build) +
                                " --prefix /opt/zarnok 2>&1");
  const std::filesystem::path root = stage.path() / "opt/zarnok";
  const std::filesystem::path binary = root / "bin/zarnok";
  const std::filesystem::path man = root / "share/man/man1/zarnok.1";
  ASSERT_TRUE(std::filesystem::exists(binary)) << out;
  ASSERT_TRUE(std::filesystem::exists(man)) << out;
  EXPECT_TRUE(std::filesystem::exists(root / "share/bash-completion/completions/zarnok")) << out;
  struct stat st {};
  ASSERT_EQ(::stat(binary.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(Shell(Quote(binary.string()) + " --version").rfind("zarnok ", 0), 0u);
  // The page reads as a manual page, without complaints from groff.
  const std::string rendered = Shell("groff -man -Tascii -P-cbou -ww " + Quote(man.string()) + " 2>&1");
  EXPECT_NE(rendered.find("THE BUILT-IN MODEM"), std::string::npos) << rendered;
  EXPECT_EQ(Shell("groff -man -ww -z " + Quote(man.string()) + " 2>&1"), "");
}

// `make` and `make run` build the program alone; `make test` builds the tests and benchmarks
// too. Read from what make would do, without doing it.
TEST(InstallE2ETest, MakeAndMakeRunBuildTheProgramAloneAndMakeTestEverything) {
  const std::string source = Quote(ZARNOK_SOURCE_DIR);
  const struct {
    const char* goal;
    const char* builds;
  } goals[] = {{"", "--target zarnok"}, {"run", "--target zarnok"}, {"test", "--target all"}};
  for (const auto& g : goals) {
    const std::string plan = Shell("make -n -C " + source + " " + g.goal + " 2>&1");
    EXPECT_NE(plan.find("cmake --build build"), std::string::npos) << g.goal << ":\n" << plan;
    EXPECT_NE(plan.find(g.builds), std::string::npos) << g.goal << ":\n" << plan;
  }
}

}  // namespace
}  // namespace zarnok::e2e
