#include "local_fs/local_fs.hpp"

#include "protocol/debug.hpp"
#include "scratch_dir.hpp"
#include "test_os.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <string>

namespace orvexa::local_fs {
namespace {

namespace fs = std::filesystem;
using protocol::EntryKind;
using protocol::FileEntry;

// A fresh folder per test, removed afterwards.
class LocalFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_support::make_unique_dir(fs::temp_directory_path(), "orvexa-localfs-");
  }
  void TearDown() override {
    // Tests make folders read-only; give them back so the cleanup can remove everything.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }

  fs::path write(const fs::path& rel, const std::string& content = "x") {
    const fs::path p = root_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Every path below `dir`, relative, with a marker for its type.
  static std::set<std::string> tree(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
      const auto rel = e.path().lexically_relative(dir).generic_string();
      const auto type = e.symlink_status().type();
      out.insert(type == fs::file_type::directory ? rel + "/" : type == fs::file_type::symlink ? rel + "@" : rel);
    }
    return out;
  }

  fs::path root_;
};

FileEntry row(std::string name, EntryKind kind) {
  FileEntry e;
  e.path = remote_path::RemotePath("/x/" + name);
  e.name = std::move(name);
  e.kind = kind;
  return e;
}

TEST(LocalDisplayOrder, FoldersFirstThenFullUnicodeLowerCase) {
  struct Case {
    const char* what;
    std::vector<FileEntry> in;
    std::vector<std::string> want;  // names, in order
  } cases[] = {
      {"a folder precedes files whatever its name",
       {row("alpha", EntryKind::File), row("Zeta", EntryKind::Directory), row("beta", EntryKind::File)},
       {"Zeta", "alpha", "beta"}},
      {"links to folders sort among the files",
       {row("b", EntryKind::Symlink), row("c", EntryKind::Directory), row("a", EntryKind::File)},
       {"c", "a", "b"}},
      {"case is ignored, beyond ASCII too", {row("\xC3\x84rger", EntryKind::File), row("\xC3\xA4ra", EntryKind::File)},
       {"\xC3\xA4ra", "\xC3\x84rger"}},
      // U+0130 lower-cases to "i" + U+0307 in the full mapping, so it sorts after "ib".
      {"full mapping, not the one-to-one one", {row("\xC4\xB0" "a", EntryKind::File), row("ib", EntryKind::File)},
       {"ib", "\xC4\xB0" "a"}},
      {"UTF-8 byte order after lower-casing", {row("\xC3\xA9t\xC3\xA9", EntryKind::File), row("Zoo", EntryKind::File)},
       {"Zoo", "\xC3\xA9t\xC3\xA9"}},
      {"a prefix comes first", {row("abc", EntryKind::File), row("AB", EntryKind::File)}, {"AB", "abc"}},
      {"names equal but for case keep their order",
       {row("README", EntryKind::File), row("b", EntryKind::File), row("readme", EntryKind::File)},
       {"b", "README", "readme"}},
      {"... in either order", {row("readme", EntryKind::File), row("README", EntryKind::File)}, {"readme", "README"}},
  };
  for (auto& c : cases) {
    sort_for_display(c.in);
    std::vector<std::string> got;
    for (const auto& e : c.in) got.push_back(e.name);
    EXPECT_EQ(got, c.want) << c.what;
  }
}

TEST(LocalEntry, MimeHintFromKindAndExtension) {
  struct Case {
    const char* name;
    platform::ItemType type;
    const char* want;
  } cases[] = {
      {"notes.MD", platform::ItemType::File, "text/md"},  // lower-cased into the template
      {"a.tar.gz", platform::ItemType::File, "application/gz"},
      {"photo.JPEG", platform::ItemType::File, "image/jpeg"},
      {"clip.webm", platform::ItemType::File, "video/webm"},
      {"song.flac", platform::ItemType::File, "audio/flac"},
      {"doc.pdf", platform::ItemType::File, "application/pdf"},
      {"lib.so", platform::ItemType::File, "application/octet-stream"},
      {".json", platform::ItemType::File, "application/octet-stream"},  // a leading dot is no extension
      {"Makefile", platform::ItemType::File, "application/octet-stream"},
      {"src.txt", platform::ItemType::Directory, "inode/directory"},
      {"fifo.txt", platform::ItemType::Special, "text/txt"},  // locally anything else is a file
  };
  for (const auto& c : cases) {
    const FileEntry e = entry_from_meta(fs::path("/d") / c.name, {c.type, 7, 1700000000});
    EXPECT_EQ(e.mime_hint, c.want) << c.name;
    EXPECT_EQ(e.kind, c.type == platform::ItemType::Directory ? EntryKind::Directory : EntryKind::File) << c.name;
    EXPECT_EQ(e.permissions, 0644u) << c.name;
  }
}

TEST_F(LocalFsTest, ListingShowsRowsInOrderAndHidesDotFilesOnRequest) {
  if (!test_support::can_make_symlinks()) GTEST_SKIP() << "needs symbolic links";
  write("b.txt", "hello");
  write(".hidden");
  write("Sub/inner");
  fs::create_symlink("Sub", root_ / "link");
  fs::create_symlink("nowhere", root_ / "dangling");
  ASSERT_TRUE(test_support::make_fifo(root_ / "pipe"));

  // Through a path that is not canonical: the listing shows the resolved folder.
  auto shown = list_local_dir(root_ / "Sub" / "..", false);
  ASSERT_TRUE(shown.ok()) << shown.error().message();
  EXPECT_EQ(shown->dir, fs::canonical(root_));
  std::vector<std::string> names;
  for (const auto& e : shown->entries) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Sub", "b.txt", "dangling", "link", "pipe"}));

  const FileEntry& file = shown->entries[1];
  EXPECT_EQ(file.path.to_native(), fs::canonical(root_) / "b.txt");
  EXPECT_EQ(file.size, 5u);
  EXPECT_TRUE(file.modified_unix.has_value());
  EXPECT_EQ(file.mime_hint, "text/txt");
  const FileEntry& link = shown->entries[3];
  EXPECT_EQ(link.kind, EntryKind::Symlink);
  EXPECT_EQ(link.mime_hint, "inode/symlink");
  ASSERT_TRUE(link.symlink_target.has_value());
  EXPECT_EQ(link.symlink_target->str(), "Sub");

  auto all = list_local_dir(root_, true);
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->entries.size(), 6u);
  EXPECT_EQ(all->entries[1].name, ".hidden");
  EXPECT_TRUE(all->entries[1].is_hidden);
}

TEST_F(LocalFsTest, ListingAMissingFolderGivesTheSystemText) {
  auto r = list_local_dir(root_ / "missing", true);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(fmt::format("{:#}", r.error()), "No such file or directory (os error 2)");
}

TEST_F(LocalFsTest, UniqueDestPutsTheSuffixBeforeTheLastExtension) {
  for (const char* taken : {"a.txt", "a (copy).txt", ".bashrc", "a.tar.gz", "noext", "noext (copy)"}) write(taken);
  const bool links = test_support::can_make_symlinks();
  if (links) fs::create_symlink("nowhere", root_ / "dangling.txt");  // a dangling link is taken too
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"free.txt", "free.txt"},
      {"a.txt", "a (copy 2).txt"},
      {".bashrc", ".bashrc (copy)"},
      {"a.tar.gz", "a.tar (copy).gz"},
      {"noext", "noext (copy 2)"},
      {"dangling.txt", links ? "dangling (copy).txt" : "dangling.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(unique_dest(root_, c.name), root_ / c.want) << c.name;
}

TEST_F(LocalFsTest, CopyKeepsHiddenFilesAndEmptyFoldersAndSkipsLinksAndFifos) {
  if (!test_support::can_make_symlinks()) GTEST_SKIP() << "needs symbolic links and a FIFO";
  write("src/.dot", "dot");
  write("src/deep/er/file.bin", std::string("\0\1\2", 3));
  fs::create_directories(root_ / "src/empty");
  fs::create_symlink("/", root_ / "src/rootlink");
  fs::create_directory_symlink(root_ / "src/deep", root_ / "src/deeplink");
  ASSERT_TRUE(test_support::make_fifo(root_ / "src/deep/pipe"));
  fs::create_directories(root_ / "dst");

  // Opening the FIFO would block for ever; the copy runs aside so a fault fails instead of hanging.
  auto copy = std::async(std::launch::async, [&] { return copy_local_items({root_ / "src"}, root_ / "dst"); });
  if (copy.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    test_support::release_fifo(root_ / "src/deep/pipe");
    FAIL() << "copy blocked on a FIFO";
  }
  auto n = copy.get();
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(tree(root_ / "dst/src"), (std::set<std::string>{".dot", "deep/", "deep/er/", "deep/er/file.bin", "empty/"}));
  EXPECT_EQ(read(root_ / "dst/src/deep/er/file.bin"), std::string("\0\1\2", 3));

  // Again into the same folder: a second copy beside the first; into itself: nothing.
  n = copy_local_items({root_ / "src", root_ / "src/.dot"}, root_ / "dst");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);
  EXPECT_TRUE(fs::is_directory(root_ / "dst/src (copy)/deep/er"));
  EXPECT_EQ(read(root_ / "dst/.dot"), "dot");
  n = copy_local_items({root_ / "src", fs::path("/")}, root_ / "src/deep");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 0u);
  EXPECT_FALSE(fs::exists(root_ / "src/deep/src"));
}

TEST_F(LocalFsTest, CopyStopsAtTheFirstFailureAndKeepsWhatWasCopied) {
  write("one", "1");
  auto n = copy_local_items({root_ / "one", root_ / "gone/absent", root_ / "one"}, root_);
  ASSERT_FALSE(n.ok());
  if (test_support::linux_system()) {
    EXPECT_EQ(n.error().message(), "No such file or directory (os error 2)");
  }
  EXPECT_EQ(read(root_ / "one (copy)"), "1");
  EXPECT_FALSE(fs::exists(root_ / "one (copy 2)"));
}

TEST_F(LocalFsTest, MoveRenamesAndSkipsItemsAlreadyThere) {
  write("a/f", "f");
  write("b/keep");
  write("dst/f", "old");
  auto n = move_local_items({root_ / "a/f", root_ / "a/missing", root_ / "b", root_ / "dst"}, root_ / "dst");
  ASSERT_FALSE(n.ok());  // the missing source ends the run; what moved stays moved
  EXPECT_EQ(read(root_ / "dst/f (copy)"), "f");
  EXPECT_EQ(read(root_ / "dst/f"), "old");
  EXPECT_TRUE(fs::exists(root_ / "b/keep"));

  n = move_local_items({root_ / "b", root_ / "dst/f", root_ / "dst"}, root_ / "dst");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 1u);  // "dst/f" is already there, "dst" cannot go into itself
  EXPECT_EQ(tree(root_ / "dst"), (std::set<std::string>{"b/", "b/keep", "f", "f (copy)"}));
}

TEST_F(LocalFsTest, MoveAcrossDevicesCopiesThenRemovesTheSource) {
  write("src/tree/.hidden", "h");
  write("src/tree/sub/data", "d");
  fs::create_directories(root_ / "src/tree/empty");
  const bool links = test_support::can_make_symlinks();
  if (links) fs::create_symlink("sub/data", root_ / "src/tree/link");
  write("src/single", "s");
  fs::create_directories(root_ / "dst");
  int renames = 0;
  const detail::RenameFn cross_device = [&](const fs::path&, const fs::path&) {
    ++renames;
    return std::make_error_code(std::errc::cross_device_link);
  };

  auto n = detail::move_local_items({root_ / "src/tree", root_ / "src/single"}, root_ / "dst", cross_device);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(renames, 2);
  EXPECT_EQ(tree(root_ / "src"), std::set<std::string>{});
  // Links survive the move as links.
  std::set<std::string> moved = {"single", "tree/", "tree/.hidden", "tree/empty/", "tree/sub/", "tree/sub/data"};
  if (links) moved.insert("tree/link@");
  EXPECT_EQ(tree(root_ / "dst"), moved);
  if (links) {
    EXPECT_EQ(fs::read_symlink(root_ / "dst/tree/link"), "sub/data");
  }
  EXPECT_EQ(read(root_ / "dst/tree/sub/data"), "d");

  // Any other rename failure is reported as it is and touches nothing.
  write("src/again", "a");
  const detail::RenameFn denied = [](const fs::path&, const fs::path&) {
    return std::make_error_code(std::errc::permission_denied);
  };
  n = detail::move_local_items({root_ / "src/again"}, root_ / "dst", denied);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().message(), "Permission denied (os error 13)");
  EXPECT_EQ(read(root_ / "src/again"), "a");
  EXPECT_FALSE(fs::exists(root_ / "dst/again"));
}

// The same through the real rename, when this machine has a second file system at hand.
TEST_F(LocalFsTest, MoveToAnotherFileSystemForReal) {
  if (!test_support::linux_system()) GTEST_SKIP() << "looks for Linux's /dev/shm";
  const fs::path shm = "/dev/shm";
  const auto same = test_support::same_file_system(root_, shm);
  fs::path other;
  try {
    if (same && !*same) other = test_support::make_unique_dir(shm, "orvexa-move-");
  } catch (const std::exception&) {
  }
  if (other.empty()) GTEST_SKIP() << "no second writable file system";
  write("tree/sub/data", "d");
  auto n = move_local_items({root_ / "tree"}, other);
  const auto moved = fs::exists(other / "tree/sub/data") ? read(other / "tree/sub/data") : std::string("missing");
  fs::remove_all(other);
  ASSERT_TRUE(n.ok()) << n.error().message();
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(moved, "d");
  EXPECT_FALSE(fs::exists(root_ / "tree"));
}

TEST_F(LocalFsTest, DeleteRemovesTreesAndLinksButNotWhatLinksPointTo) {
  if (!test_support::can_make_symlinks()) GTEST_SKIP() << "needs symbolic links";
  write("target/precious", "p");
  fs::create_directory_symlink(root_ / "target", root_ / "link");
  write("tree/ro/file");
  fs::permissions(root_ / "tree/ro/file", fs::perms::owner_read);
  fs::permissions(root_ / "tree/ro", fs::perms::owner_read | fs::perms::owner_exec);
  write("later");

  auto n = delete_local({root_ / "link", root_ / "tree", root_ / "missing", root_ / "later"});
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error().message(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "link")));
  EXPECT_FALSE(fs::exists(root_ / "tree"));
  EXPECT_EQ(read(root_ / "target/precious"), "p");
  EXPECT_TRUE(fs::exists(root_ / "later"));  // after the failure nothing more is removed

  n = delete_local({root_ / "later", root_ / "target"});
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(tree(root_), std::set<std::string>{});
}

TEST_F(LocalFsTest, ClearingReadOnlyGivesWriteToTheOwnerOnly) {
  if (!test_support::posix_file_modes()) GTEST_SKIP() << "needs POSIX permission bits";
  const auto p = write("ro");
  fs::permissions(p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  const auto old = detail::grant_owner_write(p);
  ASSERT_TRUE(old.has_value());
  EXPECT_EQ(*old, fs::perms(0444));
  EXPECT_EQ(fs::status(p).permissions(), fs::perms(0644));
  EXPECT_FALSE(detail::grant_owner_write(p).has_value());  // already writable: left alone
  EXPECT_EQ(fs::status(p).permissions(), fs::perms(0644));
}

TEST_F(LocalFsTest, RenameNeverReplacesAnotherItem) {
  write("a", "a");
  write("b", "b");
  auto s = rename_local(root_ / "a", root_ / "b");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message(), "File exists (os error 17)");
  EXPECT_EQ(read(root_ / "b"), "b");
  EXPECT_TRUE(rename_local(root_ / "a", root_ / "a").ok());
  EXPECT_TRUE(rename_local(root_ / "a", root_ / "c").ok());
  EXPECT_EQ(read(root_ / "c"), "a");
  s = rename_local(root_ / "a", root_ / "d");
  ASSERT_FALSE(s.ok());
  if (test_support::linux_system()) {
    EXPECT_EQ(s.error().message(), "No such file or directory (os error 2)");
  }
}

TEST_F(LocalFsTest, CreateFileMakesParentsAndNeverTruncates) {
  ASSERT_TRUE(create_local_file(root_ / "new/dirs/empty.txt").ok());
  EXPECT_EQ(fs::file_size(root_ / "new/dirs/empty.txt"), 0u);
  write("full", "content");
  auto s = create_local_file(root_ / "full");
  ASSERT_FALSE(s.ok());
  if (test_support::linux_system()) {
    EXPECT_EQ(s.error().message(), "File exists (os error 17)");
  }
  EXPECT_EQ(read(root_ / "full"), "content");
}

TEST_F(LocalFsTest, PastedTextGivesTheExistingAbsolutePaths) {
  const fs::path odd = u8"with space/\u00e9t\u00e9 100%";
  write("plain");
  write(odd);
  if (test_support::can_make_symlinks()) fs::create_symlink("nowhere", root_ / "dangling");
  const std::u8string text = root_.u8string(), generic = root_.generic_u8string();
  const std::string dir(text.begin(), text.end());
  // The folder as a file URL's path: "/tmp/x", or "/C:/Users/x" on Windows.
  std::string url_dir(generic.begin(), generic.end());
  if (!url_dir.starts_with('/')) url_dir.insert(0, "/");
  const std::string url = "file://" + url_dir;
  struct Case {
    const char* what;
    std::string text;
    std::vector<fs::path> want;
  } cases[] = {
      {"a plain path, trimmed", "  " + dir + "/plain\t\n", {root_ / "plain"}},
      {"URI list with CRLF, comments and the copy marker",
       "copy\r\n# from a file manager\r\n" + url + "/with%20space/%C3%a9t%c3%A9%20100%\r\n\r\n" + url + "/plain",
       {root_ / odd, root_ / "plain"}},
      {"cut marker and blank lines", "cut\n\n   \n" + dir + "/plain\n", {root_ / "plain"}},
      {"a URL with a host is not absolute", "file://host" + url_dir + "/plain", {}},
      {"relative, missing and dangling paths are dropped",
       "plain\n" + dir + "/missing\n" + dir + "/dangling\n" + url + "/pl%61in",
       {root_ / "plain"}},
      {"nothing usable", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pasted_local_paths(c.text), c.want) << c.what;
}

TEST(LocalNames, PlainNamesStayInsideTheirFolder) {
  const bool backslash_separates = fs::path::preferred_separator != '/';
  struct Case {
    std::string name;
    bool want;
  } cases[] = {
      {"report.pdf", true},
      {".hidden", true},
      {"with space", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"/etc", false},
      {std::string("x\0y", 3), false},
      {"a\\b", !backslash_separates},  // an ordinary character where only "/" separates
      {"C:x", !backslash_separates},
  };
  for (const auto& c : cases) EXPECT_EQ(is_plain_name(c.name), c.want) << c.name;
}

TEST(LocalNames, ServerNamesJoinALocalFolderOnlyWhenPlain) {
  const std::filesystem::path folder = "dest";
  EXPECT_EQ(local_download_target(folder, "report.pdf").value(), folder / "report.pdf");
  EXPECT_EQ(local_download_target(folder, ".hidden").value(), folder / ".hidden");
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "/etc", std::string("x\0y", 3)}) {
    auto joined = local_download_target(folder, bad);
    ASSERT_FALSE(joined.ok()) << bad;
    EXPECT_EQ(joined.error().full(), "not a valid local file name: " + protocol::debug_quoted(bad));
  }
}

TEST(LocalDrives, TheFileSystemRootIsOffered) {
  const auto roots = local_drive_roots();
  if (!test_support::linux_system()) {
    // Windows offers its drive roots, the one of this folder among them.
    const fs::path here = fs::current_path().root_path();
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [&](const auto& r) { return r.second == here; })) << here;
    return;
  }
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0].first, "/");
  EXPECT_EQ(roots[0].second, fs::path("/"));
}

}  // namespace
}  // namespace orvexa::local_fs
