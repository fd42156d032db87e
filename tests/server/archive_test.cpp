#include "archive.hpp"

#include "server_fixture.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <gmock/gmock.h>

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
  std::string content_or_target;
};

void write_tar_gz(const fs::path& file, const std::vector<Member>& members) {
  struct archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  archive_write_set_format_pax_restricted(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  for (const auto& m : members) {
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_perm(e, 0644);
    switch (m.type) {
      case Member::File:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(m.content_or_target.size()));
        break;
      case Member::Dir: archive_entry_set_filetype(e, AE_IFDIR); break;
      case Member::Symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.content_or_target.c_str());
        break;
      case Member::Hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.content_or_target.c_str());
        break;
      case Member::Fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
    }
    archive_write_header(a, e);
    if (m.type == Member::File) archive_write_data(a, m.content_or_target.data(), m.content_or_target.size());
    archive_entry_free(e);
  }
  archive_write_close(a);
  archive_write_free(a);
}

TEST(ArchiveMemberPaths, StayBelowTheDestination) {
  struct Case {
    const char* member;
    bool safe;
  };
  for (auto [member, safe] : {Case{"a.txt", true}, Case{"dir/sub/a", true}, Case{"./a", true}, Case{"a/../b", true},
                              Case{"../a", false}, Case{"a/../../b", false}, Case{"/etc/passwd", false}, Case{"", false}}) {
    EXPECT_EQ(member_path_is_safe(member), safe) << member;
  }
  struct LinkCase {
    const char* member;
    const char* target;
    bool safe;
  };
  for (auto [member, target, safe] :
       {LinkCase{"l", "a.txt", true}, LinkCase{"d/l", "../a.txt", true}, LinkCase{"d/e/l", "../../x", true},
        LinkCase{"l", "../x", false}, LinkCase{"d/l", "../../x", false}, LinkCase{"l", "/etc", false},
        LinkCase{"a/../l", "../x", false}}) {
    EXPECT_EQ(link_target_is_safe(member, target), safe) << member << " -> " << target;
  }
}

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
  EXPECT_EQ(packed->bytes_processed, 5u + 700'000u + 3u);
  // Nothing but the archive is left beside it.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(ctx->jail.root())) names.push_back(e.path().filename().string());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("src", "single.txt", "dest", "out.tar.gz"));

  EXPECT_EQ(error_code(ask(Request{Request::Compress{{remote("single.txt")}, remote("out.tar.gz")}})), ErrorCode::AlreadyExists);

  auto unpacked = as<Response::OpSummary>(ask(Request{Request::Extract{remote("out.tar.gz"), remote("dest")}}));
  ASSERT_TRUE(unpacked);
  EXPECT_EQ(unpacked->items_processed, 6u);
  EXPECT_EQ(read_file(served("dest/src/a.txt")), "alpha");
  EXPECT_EQ(read_file(served("dest/src/sub/b.bin")), std::string(700'000, 'b'));
  EXPECT_EQ(read_file(served("dest/single.txt")), "one");
  EXPECT_EQ(fs::read_symlink(served("dest/src/link")), "a.txt");

  // A second extraction would overwrite: refused, and the first result is intact.
  write_file(served("dest/single.txt"), "changed");
  EXPECT_EQ(error_code(ask(Request{Request::Extract{remote("out.tar.gz"), remote("dest")}})), ErrorCode::AlreadyExists);
  EXPECT_EQ(read_file(served("dest/single.txt")), "changed");
}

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
    SCOPED_TRACE(n);
    std::string name = "hostile" + std::to_string(n++) + ".tar.gz";
    write_tar_gz(served(name), members);
    EXPECT_EQ(error_code(ask(Request{Request::Extract{remote(name), remote("dest")}})), ErrorCode::PermissionDenied);
    EXPECT_TRUE(fs::is_empty(served("dest")));
  }
  EXPECT_FALSE(fs::exists(served("escaped.txt")));
  EXPECT_EQ(read_file(tmp / "outside/secret"), "secret");

  write_tar_gz(served("fifo.tar.gz"), {{"pipe", Member::Fifo, ""}});
  EXPECT_EQ(error_code(ask(Request{Request::Extract{remote("fifo.tar.gz"), remote("dest")}})), ErrorCode::InvalidPath);
}

TEST_F(Archives, ExtractDoesNotWriteThroughALinkInTheDestination) {
  fs::create_directory_symlink((tmp / "outside").string(), served("dest/through"));
  write_tar_gz(served("via-link.tar.gz"), {{"through/planted", Member::File, "x"}});
  EXPECT_TRUE(error_code(ask(Request{Request::Extract{remote("via-link.tar.gz"), remote("dest")}})).has_value());
  EXPECT_FALSE(fs::exists(tmp / "outside/planted"));
}

TEST_F(Archives, GarbageIsNoArchive) {
  write_file(served("junk.tar.gz"), "this is not an archive");
  EXPECT_EQ(error_code(ask(Request{Request::Extract{remote("junk.tar.gz"), remote("dest")}})), ErrorCode::IoError);
}

}  // namespace
