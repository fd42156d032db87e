/*
 * Checks the settings and saved-profile files at three levels: the exact text written, what the
 * parsers accept, and what happens on disk. The text tests pass strings straight through the
 * writers and parsers, many of them as round trips. The disk tests work in scratch folders and
 * look at the bytes and the number of files as well as the values read back. A refused text gives
 * no value instead of a partly filled one, and passwords are stripped from server addresses before
 * anything is written.
 */
#include "app/settings_files.hpp"
#include "platform/platform.hpp"

#include "scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace orvexa::app {
namespace {

namespace fs = std::filesystem;
using theme::ThemeMode;
using test_support::ScratchDir;

// Binary mode keeps line endings as they are on disk, which byte-for-byte comparisons rely on. A
// file that cannot be opened reads as empty text.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void spit(const fs::path& p, std::string_view text) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file can be read straight afterwards.
  std::ofstream(p, std::ios::binary) << text;
}

SavedProfile profile(std::string server, std::string user = "ana") {
  return SavedProfile{"quic://", std::move(server), "", "", std::move(user)};
}

// Fixes the layout: two-space indent, theme first, no newline at the end. The first case also pins
// the defaults, Dark with the split pane on.
TEST(SettingsText, IsWrittenByteForByte) {
  EXPECT_EQ(settings_json(AppSettings{}), "{\n  \"theme\": \"Dark\",\n  \"split_local_pane\": true\n}");
  EXPECT_EQ(settings_json(AppSettings{ThemeMode::Light, false}),
            "{\n  \"theme\": \"Light\",\n  \"split_local_pane\": false\n}");
}

// The theme is required and its spelling is case-sensitive; the pane flag may be left out and then
// counts as true, so ["Light"] gives Light and true. Arrays are read by position, and a leading
// byte order mark is skipped. Unknown keys are ignored, yet a key repeated inside one still
// refuses the whole text. A flag of the wrong type, null included, is refused and not replaced by
// its default.
TEST(SettingsText, ParsesWhatTheFileMayHoldAndRefusesTheRest) {
  const AppSettings light_split{ThemeMode::Light, true};
  const AppSettings dark_whole{ThemeMode::Dark, false};
  struct Case {
    std::string text;
    std::optional<AppSettings> want;
  };
  const Case cases[] = {
      {"{\"theme\":\"Light\"}", light_split},
      {"{\"theme\":\"Dark\",\"split_local_pane\":false}", dark_whole},
      {"{\"split_local_pane\":false,\"theme\":\"Dark\",\"extra\":{\"a\":[1,2]}}", dark_whole},
      {"[\"Light\"]", light_split},
      {"[\"Dark\",false]", dark_whole},
      {"\xEF\xBB\xBF{\"theme\":\"Light\"}", light_split},
      {settings_json(dark_whole), dark_whole},
      // Refused: the defaults apply.
      {"{\"theme\":\"light\"}", std::nullopt},
      {"{\"split_local_pane\":true}", std::nullopt},
      {"{\"theme\":\"Dark\",\"theme\":\"Light\"}", std::nullopt},
      {"{\"theme\":\"Dark\",\"x\":{\"k\":1,\"k\":2}}", std::nullopt},
      {"{\"theme\":\"Dark\",\"split_local_pane\":1}", std::nullopt},
      {"{\"theme\":\"Dark\",\"split_local_pane\":null}", std::nullopt},
      {"{\"theme\":2}", std::nullopt},
      {"[]", std::nullopt},
      {"[\"Dark\",true,1]", std::nullopt},
      {"{\"theme\":\"Dark\"} x", std::nullopt},
      {"{\"theme\":\"Dark\"", std::nullopt},
      {"", std::nullopt},
      {"\"Dark\"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_settings(c.text), c.want) << c.text;
}

TEST(ProfilesText, IsWrittenByteForByteWithoutPasswordsAndAtMostEight) {
  EXPECT_EQ(profiles_json({}), "[]");
  EXPECT_EQ(profiles_json({SavedProfile{"quic://", "ana:s3cret@files.example:4433", "sni", "/c", "ana"}}),
            "[\n"
            "  {\n"
            "    \"protocol\": \"quic://\",\n"
            "    \"server_input\": \"ana@files.example:4433\",\n"
            "    \"tls_server_name\": \"sni\",\n"
            "    \"certs_dir\": \"/c\",\n"
            "    \"username\": \"ana\"\n"
            "  }\n"
            "]");

  // Nine profiles go in and the first eight, host0 to host7, come back. Callers that want the
  // newest kept must therefore put them at the front.
  std::vector<SavedProfile> nine;
  for (int i = 0; i < 9; ++i) nine.push_back(profile("host" + std::to_string(i)));
  auto back = parse_profiles(profiles_json(nine));
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, std::vector<SavedProfile>(nine.begin(), nine.begin() + 8));
}

// Each bad byte here becomes U+FFFD, written EF BF BD, so a name with stray bytes can still be
// saved. The round trip loses information: the original byte cannot be recovered.
TEST(ProfilesText, TextThatIsNotUtf8IsWrittenWithReplacementCharacters) {
  std::string text;
  ASSERT_NO_THROW(text = profiles_json({profile("bad\xFFhost", "\xC3")}));
  auto back = parse_profiles(text);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back)[0].server_input, "bad\xEF\xBF\xBDhost");
  EXPECT_EQ((*back)[0].username, "\xEF\xBF\xBD");
}

// An object needs all five fields as strings, and an array needs exactly five items in field
// order. Extra keys such as "password" are ignored in an object, but a sixth array item is
// refused.
TEST(ProfilesText, ParsesAWholeListOrNothing) {
  const std::string one = R"({"protocol":"quic://","server_input":"h","tls_server_name":"","certs_dir":"","username":"u"})";
  const std::vector<SavedProfile> h{SavedProfile{"quic://", "h", "", "", "u"}};
  struct Case {
    std::string text;
    std::optional<std::vector<SavedProfile>> want;
  };
  std::string ten = "[";
  // The comma goes before every element but the first. The ten valid profiles are accepted and cut
  // to eight, so a list that is too long is not an error.
  for (int i = 0; i < 10; ++i) ten += (i ? "," : "") + one;
  ten += "]";
  const Case cases[] = {
      {"[]", std::vector<SavedProfile>{}},
      {"[" + one + "]", h},
      {R"([["quic://","h","","","u"]])", h},
      {R"([{"username":"u","certs_dir":"","tls_server_name":"","server_input":"h","protocol":"quic://","password":"x"}])", h},
      {"\xEF\xBB\xBF[" + one + "]", h},
      {ten, std::vector<SavedProfile>(8, h[0])},
      // One bad element refuses the whole file.
      {"[" + one + R"(,{"protocol":"quic://"}])", std::nullopt},
      {R"([["quic://","h","","u"]])", std::nullopt},
      {R"([["quic://","h","","","u","x"]])", std::nullopt},
      {R"([{"protocol":"quic://","protocol":"tcp://","server_input":"h","tls_server_name":"","certs_dir":"","username":"u"}])",
       std::nullopt},
      {R"([{"protocol":1,"server_input":"h","tls_server_name":"","certs_dir":"","username":"u"}])", std::nullopt},
      {one, std::nullopt},
      {"[1]", std::nullopt},
      {"[" + one, std::nullopt},
      {"[\"\xFF\"]", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_profiles(c.text), c.want) << c.text;
}

// Trimming covers tabs and the ideographic space U+3000 as well as plain spaces.
TEST(ProfileFromForm, TrimsEveryFieldAndDropsTheAddressPassword) {
  EXPECT_EQ(profile_from_form(" quic:// ", "\tana:pw@host:4433 ", " sni ", " /certs ", " ana\u3000"),
            (SavedProfile{"quic://", "ana@host:4433", "sni", "/certs", "ana"}));

  struct Case {
    std::string_view in, want;
  };
  // The user part ends at the last "@" before any path, and its first colon starts the password.
  // In "ana:p:w@x@host" everything from that colon up to the last "@" goes, leaving "ana@host".
  // Without a user part nothing is cut, so the colons of a port or an IPv6 address stay.
  const Case cases[] = {
      {"host", "host"},
      {"host:4433", "host:4433"},
      {"ana@host", "ana@host"},
      {"ana:pw@host", "ana@host"},
      {"quic://ana:pw@host:4433/srv", "quic://ana@host:4433/srv"},
      {"ana:p:w@x@host", "ana@host"},  // the last "@" ends the user part
      {":pw@host", "@host"},
      {"host/path:x@y", "host/path:x@y"},  // past the host it is a path
      {"[::1]:4433", "[::1]:4433"},
  };
  for (const auto& c : cases) EXPECT_EQ(without_password(c.in), c.want) << c.in;
}

// The newest profile goes to the front. An entry with the same protocol, server and user is
// replaced even when its TLS name or certificate folder differs: the third call removes the first
// entry and leaves two, not three.
TEST(RememberProfile, ReplacesTheSameSignInAndKeepsTheNewestEight) {
  std::vector<SavedProfile> list;
  remember_profile(list, SavedProfile{"quic://", "h", "", "/a", "u"});
  remember_profile(list, SavedProfile{"quic://", "other", "", "", "u"});
  remember_profile(list, SavedProfile{"quic://", "h", "sni", "/b", "u"});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (SavedProfile{"quic://", "h", "sni", "/b", "u"}));
  EXPECT_EQ(list[1].server_input, "other");

  remember_profile(list, SavedProfile{"quic://", "h", "", "", "U"});  // the user name is case-sensitive
  EXPECT_EQ(list.size(), 3u);

  // Eight new servers push out all three earlier entries, leaving n7 at the front and n0 at the
  // back.
  for (int i = 0; i < 8; ++i) remember_profile(list, profile("n" + std::to_string(i)));
  ASSERT_EQ(list.size(), MAX_SAVED_PROFILES);
  EXPECT_EQ(list.front().server_input, "n7");
  EXPECT_EQ(list.back().server_input, "n0");
}

// Writing creates the missing folders on the way, and a file that does not exist reads as no
// settings, not as an error.
TEST(SettingsFiles, WriteThenReadAndLeaveNoTemporaryFile) {
  ScratchDir dir;
  const fs::path file = dir / "deep" / "er" / "settings.json";
  EXPECT_EQ(read_settings(file), std::nullopt);

  write_settings(file, AppSettings{ThemeMode::Light, false});
  EXPECT_EQ(read_settings(file), (AppSettings{ThemeMode::Light, false}));
  EXPECT_EQ(slurp(file), settings_json(AppSettings{ThemeMode::Light, false}));

  write_settings(file, AppSettings{});
  EXPECT_EQ(read_settings(file), AppSettings{});
  // Counts everything in the folder after two writes: only settings.json may be there, so anything
  // left behind by a write would fail the test.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator{}), 1);
}

// Reading a damaged file just gives an empty list, so saving next would destroy the user's old
// profiles. The write therefore keeps the unreadable content under another name first.
TEST(SettingsFiles, AnUnreadableProfilesFileIsKeptAsideBeforeItIsReplaced) {
  ScratchDir dir;
  const fs::path file = dir / "profiles.json";
  spit(file, "[{\"protocol\": oops");
  EXPECT_TRUE(read_profiles(file).empty());

  write_profiles(file, {profile("h")});
  EXPECT_EQ(read_profiles(file), std::vector<SavedProfile>{profile("h")});
  fs::path aside = file;
  aside += SET_ASIDE_SUFFIX;
  EXPECT_EQ(slurp(aside), "[{\"protocol\": oops");

  // A readable file is simply replaced; a second bad one does not overwrite the first kept aside.
  write_profiles(file, {});
  EXPECT_EQ(slurp(file), "[]");
  spit(file, "not json");
  write_profiles(file, {profile("k")});
  EXPECT_EQ(slurp(aside), "[{\"protocol\": oops");
  fs::path second = aside;
  second += ".2";
  EXPECT_EQ(slurp(second), "not json");
  // The three files are the current profiles and the two kept aside. The readable file replaced in
  // between left no copy.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}), 3);
}

TEST(SettingsFiles, LiveInTheProgramFolderOfTheConfigurationFolder) {
  ScratchDir dir;
  // Has to be in place before any of the path functions is called, so that the test reads and
  // writes in the scratch folder and not in the user's real configuration.
  const platform::UserFoldersOverride config_home({.config = dir.path()});

  EXPECT_EQ(settings_file_path(), dir / "sorvani-explorer" / "settings.json");
  EXPECT_EQ(profiles_file_path(), dir / "sorvani-explorer" / "profiles.json");
  EXPECT_EQ(read_settings_file(), std::nullopt);
  write_settings_file(AppSettings{ThemeMode::Light, true});
  persist_saved_profiles({profile("h")});
  EXPECT_EQ(read_settings_file(), (AppSettings{ThemeMode::Light, true}));
  EXPECT_EQ(read_profiles_file(), std::vector<SavedProfile>{profile("h")});
}

}  // namespace
}  // namespace orvexa::app
