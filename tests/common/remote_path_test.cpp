/*
 * Checks how remote paths are printed, joined, split, compared and read from typed or native text.
 * Most tests run a table of inputs and expected results through one function and print the input
 * on failure. Across the tables the slash separates names while a backslash is an ordinary
 * character of a name; only typed input turns it into a slash.
 */
#include "remote_path/remote_path.hpp"

#include <gtest/gtest.h>

namespace orvexa::remote_path {
namespace {

TEST(RemotePath, ToPosixString) {
  // An empty path prints as the root, while doubled and trailing slashes stay as they are. The
  // byte 0xFF is not valid UTF-8 and comes out as the three bytes of U+FFFD.
  const std::pair<std::string, std::string> cases[] = {
      {"", "/"},
      {"C:\\data\\x", "C:\\data\\x"},  // a backslash is part of a server name
      {"/a//b/", "/a//b/"},
      {"/bad\xFFname", "/bad\xEF\xBF\xBDname"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(to_posix_string(RemotePath(in)), out) << in;
}

TEST(RemotePath, JoinRemote) {
  struct Case {
    const char* folder;
    const char* name;
    const char* joined;
  };
  // Slashes around the name and at the folder's end collapse into one separator: "/srv//" and "x"
  // give "/srv/x". A name of separators alone adds nothing, just like an empty one, and an empty
  // folder counts as the root.
  const Case cases[] = {
      {"/", "docs", "/docs"},     {"/srv/", "/docs/", "/srv/docs"}, {"/srv", "", "/srv"},
      {"/srv", "//\\", "/srv"},   {"/srv", "a/b", "/srv/a/b"},      {"/srv//", "x", "/srv/x"},
      {"", "x", "/x"},            {"srv\\in", "x", "srv\\in/x"},     {"/srv", "a\\b", "/srv/a\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(join_remote(c.folder, c.name), RemotePath(c.joined)) << c.folder << " + " << c.name;
}

TEST(RemotePath, JoinRemoteRelSkipsEverythingButNames) {
  struct Case {
    const char* folder;
    std::filesystem::path relative;
    const char* joined;
  };
  // Dot segments are dropped, not resolved: "sub/../file.txt" keeps "sub", and "../../etc/passwd"
  // stays below "/srv". The root of an absolute path is dropped too. "dir/" ends in an empty path
  // element, which must not leave a trailing slash.
  const Case cases[] = {
      {"/srv/up", "sub/../file.txt", "/srv/up/sub/file.txt"},
      {"/", "a/b", "/a/b"},
      {"/srv/", "a", "/srv/a"},
      {"/srv", "/abs/./x", "/srv/abs/x"},
      {"/srv", "../../etc/passwd", "/srv/etc/passwd"},
      {"/srv", "", "/srv"},
      {"/srv", "dir/", "/srv/dir"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(join_remote_rel(c.folder, c.relative), RemotePath(c.joined)) << c.folder << " + " << c.relative;
  }
}

TEST(RemotePath, ParentAndFileName) {
  struct Case {
    const char* path;
    std::optional<std::string> parent;
    std::optional<std::string> name;
  };
  // A trailing slash is ignored, but only one slash is removed before the name, so "/a//b" has the
  // parent "/a/". The root has neither parent nor name, and a single relative name has no parent.
  const Case cases[] = {
      {"/a/b/", "/a", "b"},
      {"/a", "/", "a"},
      {"/", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"a", std::nullopt, "a"},
      {"a/b", "a", "b"},
      {"file.txt", std::nullopt, "file.txt"},
      {"/a//b", "/a/", "b"},
      {"C:\\x\\y", std::nullopt, "C:\\x\\y"},
      {"/srv/a\\b", "/srv", "a\\b"},  // one file, not b in folder a
  };
  for (const Case& c : cases) {
    auto parent = remote_parent(c.path);
    // The parent is turned into an optional string so that a missing parent and a wrong one both
    // compare against the table.
    EXPECT_EQ(parent ? std::optional<std::string>(parent->str()) : std::nullopt, c.parent) << c.path;
    EXPECT_EQ(remote_file_name(c.path), c.name) << c.path;
  }
}

TEST(RemotePath, Breadcrumbs) {
  using V = std::vector<Breadcrumb>;
  // Each crumb pairs a label with the full path up to it. Empty segments from doubled or trailing
  // slashes make no crumb, and a relative path is shown as if it began at the root.
  EXPECT_EQ(remote_breadcrumbs("/home//user/"), (V{{"/", "/"}, {"home", "/home"}, {"user", "/home/user"}}));
  EXPECT_EQ(remote_breadcrumbs("/"), (V{{"/", "/"}}));
  EXPECT_EQ(remote_breadcrumbs("rel/x"), (V{{"/", "/"}, {"rel", "/rel"}, {"x", "/rel/x"}}));
  EXPECT_EQ(remote_breadcrumbs("/srv/a\\b"), (V{{"/", "/"}, {"srv", "/srv"}, {"a\\b", "/srv/a\\b"}}));
}

TEST(RemotePath, StartsWith) {
  struct Case {
    const char* path;
    const char* prefix;
    bool starts;
  };
  // The prefix must end at a segment boundary, so "/srv2" is not under "/srv". A trailing slash on
  // either side makes no difference, case does, and a path counts as starting with itself.
  const Case cases[] = {
      {"/srv/data", "/srv", true}, {"/srv2", "/srv", false},   {"/srv", "/srv/", true},
      {"/anything", "/", true},    {"relative", "/", false},    {"/srv/", "/srv", true},
      {"/SRV/x", "/srv", false},   {"/srv", "/srv/data", false}, {"/srv//x", "/srv", true},
      {"/srv/a\\b", "/srv/a", false},
  };
  for (const Case& c : cases) EXPECT_EQ(remote_starts_with(c.path, c.prefix), c.starts) << c.path << " vs " << c.prefix;
}

TEST(RemotePath, NormalizeRemoteInput) {
  // Only the ends are trimmed: the space in "/a b" and the final slash of "/home/ana/" survive.
  // Input that is blank after trimming means the root.
  const std::pair<std::string, std::string> cases[] = {
      {"   ", "/"},
      {"", "/"},
      {"  \\srv\\data  ", "/srv/data"},
      {"\t/home/ana/\n", "/home/ana/"},
      {"\xC2\xA0/x\xE3\x80\x80", "/x"},  // no-break and ideographic spaces trim too
      {"/a b", "/a b"},
  };
  for (const auto& [typed, path] : cases) EXPECT_EQ(normalize_remote_input(typed), RemotePath(path)) << typed;
}

TEST(RemotePath, NativeRoundTrip) {
  const std::u8string_view text = u8"/data/some dir/ü.txt";
  // A path built from char8_t text is read as UTF-8 on every platform, so the expected value does
  // not depend on the native narrow encoding.
  const std::filesystem::path native = text;
  // The char8_t units are copied one by one into a std::string, because the two string types do
  // not compare directly.
  EXPECT_EQ(RemotePath::from_native(native).str(), std::string(text.begin(), text.end()));
  EXPECT_EQ(RemotePath::from_native(native).to_native(), native);
}

}  // namespace
}  // namespace orvexa::remote_path
