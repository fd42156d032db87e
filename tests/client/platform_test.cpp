/*
 * Checks where the user's folders are looked up, which environment values are accepted, and how
 * text is put into lower case. The xdg functions receive their variables, folder and home as
 * arguments, so most folder rules are tested without touching the process. The tests of env_var
 * and of the folder functions do change the real environment, and therefore depend on the order in
 * which variables are set and read.
 */
#include "platform/platform.hpp"
#include "platform/text_case.hpp"
#include "test_os.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>

namespace orvexa::platform {
namespace {

namespace fs = std::filesystem;

// Turns a map into a variable lookup. The map is captured by value, so the function stays usable
// after the argument is gone, and a missing name gives nullopt, which keeps unset apart from set
// but empty.
xdg::Getenv vars(std::map<std::string, std::string> m) {
  return [m](std::string_view name) -> std::optional<std::string> {
    auto it = m.find(std::string(name));
    if (it == m.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Xdg, ConfigHomeFollowsTheVariableOnlyWhenAbsolute) {
  if (!test_support::user_folders_follow_environment())
    GTEST_SKIP() << "HOME and the XDG folders are not used here: the user's folders are known folders";
  // A relative or empty variable is treated like an unset one and falls back to .config below the
  // home folder. Without a home, only an absolute variable still gives an answer.
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<fs::path> home, want;
  } cases[] = {
      {{{"XDG_CONFIG_HOME", "/cfg"}}, fs::path("/home/a"), fs::path("/cfg")},
      {{{"XDG_CONFIG_HOME", "/cfg"}}, std::nullopt, fs::path("/cfg")},
      {{{"XDG_CONFIG_HOME", "rel/cfg"}}, fs::path("/home/a"), fs::path("/home/a/.config")},
      {{{"XDG_CONFIG_HOME", ""}}, fs::path("/home/a"), fs::path("/home/a/.config")},
      {{}, fs::path("/home/a"), fs::path("/home/a/.config")},
      {{}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(xdg::config_home(vars(c.env), c.home), c.want);
  }
}

class UserDirs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder name, so the tests of this fixture do not see each
    // other's files.
    dir = fs::temp_directory_path() / ("orvexa-xdg-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& text) { std::ofstream(dir / "user-dirs.dirs") << text; }
  fs::path dir;
};

TEST_F(UserDirs, ReadsHomeRelativeAndAbsoluteEntries) {
  // In the file $HOME is plain text; it is replaced by the home passed to user_dir, not by the
  // environment. The backslashes before the inner quotes are part of the file as well, and reading
  // has to remove them, giving Vid "x".
  write(
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
      "XDG_DOWNLOAD_DIR=\"/data/dl\"\n"
      "XDG_MUSIC_DIR=\"relative/music\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/Vid \\\"x\\\"\"\n"
      "XDG_TEMPLATES_DIR=\"$HOME\"\n"
      "XDG_PICTURES_DIR=\"$HOME/Old\"\n"
      "XDG_PICTURES_DIR=\"$HOME/New\"\n");
  const fs::path home = "/home/a";
  EXPECT_EQ(xdg::user_dir("DESKTOP", dir, home), fs::path("/home/a/Schreibtisch"));
  EXPECT_EQ(xdg::user_dir("DOWNLOAD", dir, home), fs::path("/data/dl"));
  EXPECT_EQ(xdg::user_dir("MUSIC", dir, home), std::nullopt);  // relative values are not valid
  EXPECT_EQ(xdg::user_dir("VIDEOS", dir, home), fs::path("/home/a/Vid \"x\""));
  // Here nothing follows $HOME, and the result is the home folder itself.
  EXPECT_EQ(xdg::user_dir("TEMPLATES", dir, home), home);
  EXPECT_EQ(xdg::user_dir("PICTURES", dir, home), fs::path("/home/a/New"));  // last line wins
  EXPECT_EQ(xdg::user_dir("DOCUMENTS", dir, home), std::nullopt);
  EXPECT_EQ(xdg::user_dir("DESKTOP", dir, std::nullopt), std::nullopt);  // $HOME with no home
}

TEST_F(UserDirs, MissingFileOrFolderGivesNothing) {
  EXPECT_EQ(xdg::user_dir("DOWNLOAD", dir, fs::path("/home/a")), std::nullopt);
  // Having no configuration folder at all is answered like a folder without the file.
  EXPECT_EQ(xdg::user_dir("DOWNLOAD", std::nullopt, fs::path("/home/a")), std::nullopt);
}

TEST(Environment, OnlyValidTextCounts) {
  // Text that is not valid UTF-8 is reported as if the variable were unset, while an empty value
  // is returned as an empty string.
  struct Case {
    const char* value;  // null: unset
    std::optional<std::string> want;
    bool needs_bytes = false;  // only an environment of bytes holds it (not Windows' UTF-16)
  } cases[] = {
      {"plain", "plain"},
      {"", "", true},
      {"Jos\xc3\xa9 \xf0\x9f\x93\x81", "Jos\xc3\xa9 \xf0\x9f\x93\x81"},
      {"bad\xff", std::nullopt, true},
      {"\xc3", std::nullopt, true},          // cut short
      {"\xc0\xaf", std::nullopt, true},      // overlong
      {"\xed\xa0\x80", std::nullopt, true},  // a surrogate
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.needs_bytes && !test_support::linux_system()) continue;
    // The null pointer has to be sorted out first, since a std::string must not be built from one.
    test_support::set_env("ORVEXA_TEST_VAR", c.value ? std::optional<std::string>(c.value) : std::nullopt);
    EXPECT_EQ(env_var("ORVEXA_TEST_VAR"), c.want) << (c.value ? c.value : "(unset)");
  }
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that follow.
  test_support::set_env("ORVEXA_TEST_VAR", std::nullopt);
}

TEST(Folders, FollowHomeAndXdgWithoutCrashingWhenUnset) {
  if (!test_support::user_folders_follow_environment())
    GTEST_SKIP() << "HOME and the XDG folders are not used here: the user's folders are known folders";
  const UserFoldersOverride system_folders({});  // the test runner moves them; this is the system's rule
  const char* old_home = std::getenv("HOME");
  // The value is copied at once, because changing the environment may invalidate the pointer from
  // getenv. Afterwards the pointer serves only to tell whether HOME was set.
  const std::string saved = old_home ? old_home : "";
  test_support::set_env("HOME", "/srv/someone");
  test_support::set_env("XDG_CONFIG_HOME", "/srv/cfg");
  EXPECT_EQ(home_dir(), fs::path("/srv/someone"));
  EXPECT_EQ(config_dir(), fs::path("/srv/cfg"));
  EXPECT_EQ(downloads_dir(), std::nullopt);  // no user-dirs.dirs there
  test_support::set_env("XDG_CONFIG_HOME", std::nullopt);
  // With the variable gone, the folder is derived from the HOME set above.
  EXPECT_EQ(config_dir(), fs::path("/srv/someone/.config"));
  test_support::set_env("HOME", std::nullopt);
  // Without HOME the password database answers; either way nothing throws.
  EXPECT_NO_THROW({
    (void)home_dir();
    (void)config_dir();
    (void)desktop_dir();
  });
  // HOME is put back only if it existed before; otherwise it stays unset, as it was.
  if (old_home) test_support::set_env("HOME", saved);
}

TEST(TextCase, LowerCaseIsFullUnicodeWithTheFinalSigma) {
  struct Case {
    std::u8string_view in, want;
  } cases[] = {
      {u8"", u8""},
      {u8"README.Md", u8"readme.md"},
      {u8"Ärger ÉTÉ", u8"ärger été"},
      // Sigma is final at the end of a word only; alone it is not.
      {u8"ΣΊΣΥΦΟΣ", u8"σίσυφος"},
      {u8"ΟΔΟΣ ΣΑΣ", u8"οδος σας"},
      // A full stop is looked through in finding the word's end: a letter follows it here.
      {u8"ΣΑΣ.txt", u8"σασ.txt"},
      {u8"Σ", u8"σ"},
      // The one letter whose lower case is longer: i and a combining dot above.
      {u8"İstanbul İ", u8"i\u0307stanbul i\u0307"},
  };
  for (const auto& c : cases) {
    const std::string in(c.in.begin(), c.in.end()), want(c.want.begin(), c.want.end());
    EXPECT_EQ(lower_case(in), want) << in;
  }
}

}  // namespace
}  // namespace orvexa::platform
