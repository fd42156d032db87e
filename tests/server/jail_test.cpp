/*
 * Checks how Jail turns a client's path into a real path below one folder, or refuses it. JailTest
 * builds a tree with links that stay inside, point out, dangle and loop, and opens the jail on it
 * once the tree exists. One table then runs each path through `resolve`, with LastLink choosing
 * whether a link in the last position is followed or kept. Smaller tests cover the purely textual
 * clean-up, the rule that the served folder is no item, and opening a missing folder.
 */
#include "jail.hpp"

#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace fs = std::filesystem;
using orvexa::protocol::ErrorCode;
using orvexa::test_server::Jail;
using orvexa::test_server::LastLink;
using orvexa::test_server::normalize_posix;
using orvexa::test_server::testing::TempDir;
using orvexa::test_server::testing::write_file;

TEST(NormalizePosix, RemovesDotsAndEmptyComponents) {
  EXPECT_EQ(normalize_posix("/"), "/");
  EXPECT_EQ(normalize_posix("/a//b/./c/"), "/a/b/c");
  // ".." at the root stays at the root: three steps up from two levels deep still give "/".
  EXPECT_EQ(normalize_posix("/a/b/../../.."), "/");
  EXPECT_EQ(normalize_posix("/../x"), "/x");
}

class JailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(tmp / "served/inside.txt", "in");
    write_file(tmp / "outside/secret", "out");
    fs::create_directories(tmp / "served/sub/deeper");
    fs::create_directory_symlink("../outside", tmp / "served/link_out");
    fs::create_directory_symlink("sub", tmp / "served/link_in");
    fs::create_symlink((tmp / "outside/secret").string(), tmp / "served/abs_out");
    fs::create_symlink("../outside/not-yet", tmp / "served/dangling_out");
    fs::create_symlink("loop", tmp / "served/loop");
    // Leads from sub back to the served folder, so "@/sub/up/inside.txt" climbs through a link and
    // is still inside.
    fs::create_directory_symlink("..", tmp / "served/sub/up");
    // A sibling whose name starts with the served folder's name.
    write_file(tmp / "served-other/x", "x");
    jail.emplace(std::move(Jail::open(tmp / "served")).value());
  }

  // The table compares whole strings with resolved paths, so the temporary folder's own path must
  // contain no links.
  std::string root() const { return (tmp / "served").string(); }

  TempDir tmp;
  std::optional<Jail> jail;
};

TEST_F(JailTest, ResolvesOrRefusesEachPath) {
  struct Case {
    std::string remote;  // "@" stands for the served folder's real path
    LastLink last;
    std::optional<std::string> expected;  // path below the served folder, or a refusal
    ErrorCode code = ErrorCode::PermissionDenied;
  };
  // An empty `expected` string means the served folder itself, while nullopt means a refusal with
  // `code`. Keep spares just the last component: "@/link_out/secret" is refused either way,
  // because link_out has to be followed to reach secret.
  const Case cases[] = {
      {"@", LastLink::Follow, ""},
      {"@/inside.txt", LastLink::Follow, "/inside.txt"},
      {"inside.txt", LastLink::Follow, "/inside.txt"},  // relative: from the served folder
      {"@/sub/deeper/../../inside.txt", LastLink::Follow, "/inside.txt"},
      {"@/not/there/yet", LastLink::Follow, "/not/there/yet"},
      {"@/link_in/deeper", LastLink::Follow, "/sub/deeper"},
      {"@/link_in", LastLink::Keep, "/link_in"},
      {"@/sub/up/inside.txt", LastLink::Follow, "/inside.txt"},
      // Links pointing out: the link itself may be handled, never followed.
      {"@/link_out", LastLink::Keep, "/link_out"},
      {"@/link_out", LastLink::Follow, std::nullopt},
      {"@/link_out/secret", LastLink::Follow, std::nullopt},
      {"@/link_out/secret", LastLink::Keep, std::nullopt},
      {"@/abs_out", LastLink::Follow, std::nullopt},
      {"@/dangling_out", LastLink::Follow, std::nullopt},
      {"@/dangling_out", LastLink::Keep, "/dangling_out"},
      // Lexical escapes.
      {"..", LastLink::Follow, std::nullopt},
      {"@/..", LastLink::Follow, std::nullopt},
      {"sub/../../outside/secret", LastLink::Follow, std::nullopt},
      {"/", LastLink::Follow, std::nullopt},
      {"", LastLink::Follow, std::nullopt},
      {"/etc/passwd", LastLink::Follow, std::nullopt},
      {"@-other/x", LastLink::Follow, std::nullopt},
      // Not a usable path.
      {std::string("@/a\0b", 5), LastLink::Follow, std::nullopt, ErrorCode::InvalidPath},
      {"@/loop", LastLink::Follow, std::nullopt, ErrorCode::InvalidPath},
  };
  for (const auto& c : cases) {
    std::string remote = c.remote;
    // "@-other/x" turns into ".../served-other/x", which a bare comparison of string prefixes
    // would take for a path inside.
    if (!remote.empty() && remote.front() == '@') remote = root() + remote.substr(1);
    SCOPED_TRACE(remote);
    auto got = jail->resolve(remote, c.last);
    if (c.expected) {
      ASSERT_TRUE(got.ok()) << got.error().message;
      EXPECT_EQ(got->string(), root() + *c.expected);
    } else {
      ASSERT_FALSE(got.ok()) << got->string();
      EXPECT_EQ(got.error().code, c.code);
    }
  }
}

TEST_F(JailTest, TheServedFolderItselfIsNoItem) {
  EXPECT_FALSE(jail->resolve_item(root()).ok());
  // "/sub/.." comes down to the served folder again, so a detour does not make it an item.
  EXPECT_FALSE(jail->resolve_item(root() + "/sub/..").ok());
  EXPECT_TRUE(jail->resolve_item(root() + "/sub").ok());
}

TEST(JailOpen, RefusesAMissingFolder) {
  TempDir tmp;
  EXPECT_FALSE(Jail::open(tmp / "nope").ok());
}
