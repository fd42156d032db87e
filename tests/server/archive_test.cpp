/*
 * Builds archives by hand with libarchive, sends Compress and Extract requests to the server over
 * a temporary served folder, and judges both the reply and what is on disk afterwards. The path
 * rules are tested first as plain functions, without files. The other tests share a fixture that
 * lays out a small source tree and an empty "dest" to unpack into. Archives the server makes are
 * read back with libarchive directly, so packing is also checked without the server's own
 * extraction. The refusal tests compare the folder with its earlier state, because an error reply
 * alone would not show that nothing was written.
 */
#include "archive.hpp"

#include "server_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace orvexa::test_server;
using namespace orvexa::test_server::testing;
using orvexa::protocol::ErrorCode;
using orvexa::protocol::Request;
using orvexa::protocol::Response;

// One member of a hand-made archive.
struct Member {
  std::string path;
  enum { File, Dir, Symlink, Hardlink, Fifo } type = File;
  // Holds the bytes of a File, or the target of a Symlink or Hardlink; it is not read for Dir and
  // Fifo.
  std::string content_or_target;
};

// PaxGzip compresses and adds pax extended headers where a plain header cannot hold a value;
// GnuTar adds no filter, so the result is a bare tar stream.
enum class Packing { PaxGzip, GnuTar };

// Members are written in the order given, and paths go in unchecked, so names such as "../x" reach
// the archive as they stand. The return type must stay void because ASSERT_EQ leaves the function
// with a plain return; such a failure ends this helper but not the test that called it.
void write_tar_gz(const fs::path& file, const std::vector<Member>& members, Packing packing = Packing::PaxGzip) {
  struct archive* a = archive_write_new();
  if (packing == Packing::PaxGzip) {
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
  } else {
    archive_write_set_format_gnutar(a);
  }
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_perm(e, 0644);
    switch (m.type) {
      case Member::File:
        archive_entry_set_filetype(e, AE_IFREG);
        // The size is part of the tar header, so it has to be known before the header is written;
        // libarchive accepts no more data for the entry than this.
        archive_entry_set_size(e, static_cast<la_int64_t>(m.content_or_target.size()));
        break;
      case Member::Dir: archive_entry_set_filetype(e, AE_IFDIR); break;
      case Member::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.content_or_target.c_str());
        break;
      case Member::Hardlink:
        // A hard link is an ordinary file entry that names another path; it carries no size or
        // data here.
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.content_or_target.c_str());
        break;
      case Member::Fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
    }
    archive_write_header(a, e);
    if (m.type == Member::File) archive_write_data(a, m.content_or_target.data(), m.content_or_target.size());
    archive_entry_free(e);
  }
  // Closing writes the end-of-archive blocks and the gzip trailer, so the file is complete when a
  // test opens it.
  archive_write_close(a);
  archive_write_free(a);
}

TEST(ArchiveMemberPaths, StayBelowTheDestination) {
  struct Case {
    const char* member;
    bool safe;
  };
  // What counts is whether the path climbs above its start at any point: "a/../b" goes to depth 1,
  // 0, 1 and is fine, while "a/../../b" reaches -1. Absolute and empty paths are refused outright.
  for (auto [member, safe] : {Case{"a.txt", true}, Case{"dir/sub/a", true}, Case{"./a", true}, Case{"a/../b", true},
                              Case{"../a", false}, Case{"a/../../b", false}, Case{"/etc/passwd", false}, Case{"", false}}) {
    EXPECT_EQ(member_path_is_safe(member), safe) << member;
  }
  struct LinkCase {
    const char* member;
    const char* target;
    bool safe;
  };
  // A target is resolved from the folder that holds the link: "../a.txt" from "d/l" is "a.txt",
  // still inside, but "../../x" from there is one level too high. The last case needs the link's
  // own path normalised first: "a/../l" is just "l", with no level to climb, though counting its
  // parts would suggest two.
  for (auto [member, target, safe] :
       {LinkCase{"l", "a.txt", true}, LinkCase{"d/l", "../a.txt", true}, LinkCase{"d/e/l", "../../x", true},
        LinkCase{"l", "../x", false}, LinkCase{"d/l", "../../x", false}, LinkCase{"l", "/etc", false},
        LinkCase{"a/../l", "../x", false}}) {
    EXPECT_EQ(link_target_is_safe(member, target), safe) << member << " -> " << target;
  }
}

// The tree mixes small and large files, a nested folder and a relative link, and "dest" starts
// empty, which the refusal tests rely on.
class Archives : public ServedFolder {
 protected:
  void SetUp() override {
    write_file(served("src/a.txt"), "alpha");
    write_file(served("src/sub/b.bin"), std::string(700'000, 'b'));  // more than one block
    fs::create_symlink("a.txt", served("src/link"));
    write_file(served("single.txt"), "one");
    fs::create_directory(served("dest"));
  }
};

TEST_F(Archives, CompressThenExtractRoundTrips) {
  auto packed = as<Response::OpSummary>(ask(Request{Request::Compress{{remote("src"), remote("single.txt")}, remote("out.tar.gz")}}));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->items_processed, 6u);  // src, a.txt, link, sub, b.bin, single.txt
  // File contents alone are counted, 700'008 bytes here; folders and the link add items but no
  // bytes.
  EXPECT_EQ(packed->bytes_processed, 5u + 700'000u + 3u);
  // Nothing but the archive is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(ctx->jail.root())) names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("src", "single.txt", "dest", "out.tar.gz"));

  // An existing output file is refused, not replaced; the round trip below then unpacks the first
  // archive.
  EXPECT_EQ(error_code(ask(Request{Request::Compress{{remote("single.txt")}, remote("out.tar.gz")}})), ErrorCode::AlreadyExists);

  auto unpacked = as<Response::OpSummary>(ask(Request{Request::Extract{remote("out.tar.gz"), remote("dest")}}));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->items_processed, 6u);
  EXPECT_EQ(read_file(served("dest/src/a.txt")), "alpha");
  EXPECT_EQ(read_file(served("dest/src/sub/b.bin")), std::string(700'000, 'b'));
  EXPECT_EQ(read_file(served("dest/single.txt")), "one");
  // The link comes back as a link with its target text unchanged; read_symlink would throw had it
  // been replaced by a copy of the file.
  EXPECT_EQ(fs::read_symlink(served("dest/src/link")), "a.txt");

  // A second extraction would overwrite: refused, and the first result is intact.
  write_file(served("dest/single.txt"), "changed");
  // The edit makes an overwrite visible: the archive holds "one" for this file, so reading
  // "changed" afterwards shows it was left alone.
  EXPECT_EQ(error_code(ask(Request{Request::Extract{remote("out.tar.gz"), remote("dest")}})), ErrorCode::AlreadyExists);
  EXPECT_EQ(read_file(served("dest/single.txt")), "changed");
}

// The member names of an archive as a reader in a UTF-8 locale sees them.
std::vector<std::string> member_names(const fs::path& file) {
  // Needs a name so that it lives until the function returns; libarchive converts member names by
  // the locale in force while they are read.
  const Utf8Names names;
  std::vector<std::string> out;
  struct archive* a = archive_read_new();
  archive_read_support_filter_all(a);
  archive_read_support_format_all(a);
  // EXPECT_EQ is used because ASSERT_EQ cannot return from a function that yields a value.
  EXPECT_EQ(archive_read_open_filename(a, file.c_str(), 10240), ARCHIVE_OK);
  archive_entry* e = nullptr;
  // A warning still delivers a usable entry, for instance when a name could not be converted, so
  // it must not end the loop; end of archive and real errors do.
  for (int r = archive_read_next_header(a, &e); r == ARCHIVE_OK || r == ARCHIVE_WARN; r = archive_read_next_header(a, &e)) {
    const char* stored = archive_entry_pathname(e);
    // libarchive gives null for a name it cannot convert, and a std::string must not be built from
    // null.
    out.emplace_back(stored ? stored : "");
    archive_read_data_skip(a);
  }
  archive_read_free(a);
  return out;
}

// The tar stream inside a .tar.gz, headers and all.
std::string tar_stream(const fs::path& file) {
  struct archive* a = archive_read_new();
  archive_read_support_filter_gzip(a);
  // The raw format hands over the decompressed bytes as one single entry. With no tar format
  // enabled, the tar headers are not parsed away and can be searched as text.
  archive_read_support_format_raw(a);
  EXPECT_EQ(archive_read_open_filename(a, file.c_str(), 10240), ARCHIVE_OK);
  archive_entry* e = nullptr;
  std::string out;
  if (archive_read_next_header(a, &e) == ARCHIVE_OK) {
    char buf[8192];
    // Zero marks the end and a negative value an error; both stop the loop.
    for (la_ssize_t n; (n = archive_read_data(a, buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  }
  archive_read_free(a);
  return out;
}

std::size_t occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  // The search resumes one character after a match, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// In the last name the byte 0xE9 would open a three-byte UTF-8 sequence, but "-" cannot continue
// one, so the name is not valid UTF-8.
TEST_F(Archives, NamesInAnyScriptRoundTripByteForByte) {
  // A name that is not UTF-8 is kept as the bytes it is: the archive restores what the
  // folder held, where refusing it would refuse the whole folder.
  const std::string names[] = {"Ünïcødé-àéîõü.txt", "файл-Привет.txt", "漢字-かな-한글.txt",
                               "emoji-😀🚀.txt",    "plain.txt",       "caf\xe9-latin1.txt"};
  fs::create_directories(served("names/папка-目录"));
  for (const auto& name : names) write_file(served("names/папка-目录") / name, "content of " + name);
  fs::create_symlink("папка-目录/emoji-😀🚀.txt", served("names/ссылка"));
  // Folders are stored with a trailing slash. Two folders, one link and six files make nine
  // members.
  std::vector<std::string> expected{"names/", "names/ссылка", "names/папка-目录/"};
  for (const auto& name : names) expected.push_back("names/папка-目录/" + name);
  // Both lists are sorted because a directory walk promises no order.
  std::sort(expected.begin(), expected.end());

  auto packed = as<Response::OpSummary>(ask(Request{Request::Compress{{remote("names")}, remote("names.tar.gz")}}));
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->items_processed, expected.size());
  auto members = member_names(served("names.tar.gz"));
  std::sort(members.begin(), members.end());
  EXPECT_EQ(members, expected);
  // Standard UTF-8 headers, but for the one name that is not UTF-8.
  EXPECT_EQ(occurrences(tar_stream(served("names.tar.gz")), "hdrcharset=BINARY"), 1u);

  auto unpacked = as<Response::OpSummary>(ask(Request{Request::Extract{remote("names.tar.gz"), remote("dest")}}));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->items_processed, expected.size());
  for (const auto& name : names) {
    EXPECT_EQ(read_file(served("dest/names/папка-目录") / name), "content of " + name) << name;
  }
  EXPECT_EQ(fs::read_symlink(served("dest/names/ссылка")).string(), "папка-目录/emoji-😀🚀.txt");
  // The recursive walk leaves out "dest" itself and does not follow the link, so it must also come
  // to nine.
  EXPECT_EQ(std::distance(fs::recursive_directory_iterator(served("dest")), fs::recursive_directory_iterator()),
            static_cast<std::ptrdiff_t>(expected.size()))
      << "nothing but the members";
}

// A harmless "ok.txt" comes first in each archive, so an extraction that judged members one at a
// time would leave it in "dest". The escapes cover parent and absolute paths as well as symbolic
// and hard link targets.
TEST_F(Archives, AnArchiveWithOneEscapingMemberWritesNothing) {
  const std::vector<std::vector<Member>> hostile = {
      {{"ok.txt", Member::File, "fine"}, {"../escaped.txt", Member::File, "x"}},
      {{"ok.txt", Member::File, "fine"}, {"/tmp/escaped.txt", Member::File, "x"}},
      {{"ok.txt", Member::File, "fine"}, {"up", Member::Symlink, "../.."}},
      {{"ok.txt", Member::File, "fine"}, {"abs", Member::Symlink, "/etc"}},
      {{"ok.txt", Member::File, "fine"}, {"hard", Member::Hardlink, "../../outside/secret"}},
  };
  int n = 0;
  for (const auto& members : hostile) {
    // The trace takes the number before the next line increments it, so it matches the archive's
    // name.
    SCOPED_TRACE(n);
    std::string name = "hostile" + std::to_string(n++) + ".tar.gz";
    write_tar_gz(served(name), members);
    EXPECT_EQ(error_code(ask(Request{Request::Extract{remote(name), remote("dest")}})), ErrorCode::PermissionDenied);
    EXPECT_TRUE(fs::is_empty(served("dest")));
  }
  EXPECT_FALSE(fs::exists(served("escaped.txt")));
  EXPECT_EQ(read_file(tmp / "outside/secret"), "secret");

  write_tar_gz(served("fifo.tar.gz"), {{"pipe", Member::Fifo, ""}});
  // The pipe's path stays inside "dest"; it is refused for its type, hence a different code from
  // the escapes above.
  EXPECT_EQ(error_code(ask(Request{Request::Extract{remote("fifo.tar.gz"), remote("dest")}})), ErrorCode::InvalidPath);
}

TEST_F(Archives, ExtractDoesNotWriteThroughALinkInTheDestination) {
  fs::create_directory_symlink((tmp / "outside").string(), served("dest/through"));
  // The member path has no ".." and passes a check of its text; what leads outside is the link
  // already on disk.
  write_tar_gz(served("via-link.tar.gz"), {{"through/planted", Member::File, "x"}});
  EXPECT_TRUE(error_code(ask(Request{Request::Extract{remote("via-link.tar.gz"), remote("dest")}})).has_value());
  EXPECT_FALSE(fs::exists(tmp / "outside/planted"));
}

// Every entry below `folder`, as paths relative to it.
std::vector<std::string> everything_below(const fs::path& folder) {
  std::vector<std::string> out;
  // The lexical form works on the path text alone, so a link is listed under its own name and not
  // under its target's.
  for (const auto& e : fs::recursive_directory_iterator(folder)) out.push_back(e.path().lexically_relative(folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(Archives, WhatIsNoWholeTarArchiveIsRefusedAndWritesNothing) {
  // Bytes that do not compress, so the archive is cut inside its last member's data.
  std::string noise(2'000'000, '\0');
  // A fixed seed gives the same bytes on each run. The arithmetic is unsigned and wraps, and the
  // top byte is taken because the low bits of such a generator repeat quickly.
  std::uint32_t state = 12345;
  for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  write_tar_gz(served("whole.tar.gz"), {{"first.txt", Member::File, "first"}, {"noise.bin", Member::File, noise}});
  const std::string whole = read_file(served("whole.tar.gz"));
  fs::remove(served("whole.tar.gz"));

  struct Case {
    const char* name;
    std::string content;
    const char* says;
  };
  // The cut keeps three fifths, roughly 1.2 of 2 million bytes, so "first.txt" is readable in full
  // before the data runs out and would remain if it were written straight away. "runcated" matches
  // the word with or without a capital.
  const Case cases[] = {
      {"bad.tar", "garbage\n", "not a tar archive"},
      {"empty.tar", "", "not a tar archive"},
      {"junk.tar.gz", "this is not an archive", "not a tar archive"},
      {"cut.tar.gz", whole.substr(0, whole.size() * 3 / 5), "runcated"},
  };
  for (const auto& [name, content, says] : cases) {
    SCOPED_TRACE(name);
    write_file(served(name), content);
    // Taken after the archive is written, so the archive itself belongs to the expected state.
    const auto before = everything_below(ctx->jail.root());
    // Unpacked beside itself, as the client's "Extract Archive Here" asks.
    Response reply = ask(Request{Request::Extract{remote(name), remote()}});
    EXPECT_EQ(error_code(reply), ErrorCode::IoError);
    if (auto e = as<Response::Error>(reply)) {
      EXPECT_THAT(e->message, ::testing::HasSubstr(says));
      EXPECT_THAT(e->message, ::testing::HasSubstr(name));
    }
    EXPECT_EQ(everything_below(ctx->jail.root()), before);
    fs::remove(served(name));
  }

  // A plain GNU tar, as a ".tar" holds it, still unpacks.
  write_tar_gz(served("plain.tar"), {{"plain.txt", Member::File, "plain"}}, Packing::GnuTar);
  // One item of five bytes, the length of "plain".
  EXPECT_EQ(as<Response::OpSummary>(ask(Request{Request::Extract{remote("plain.tar"), remote("dest")}})),
            (Response::OpSummary{1, 5}));
  EXPECT_EQ(read_file(served("dest/plain.txt")), "plain");
}

}  // namespace
