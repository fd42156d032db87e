/*
 * Sends file requests to the server's handler in-process and checks both the typed reply and what
 * really happened on the disk. FileOps builds the same small tree before each test, since gtest
 * makes a new fixture object every time, so one test's changes do not reach the next. Request
 * paths come from `remote`, the matching disk paths from `served`, and `tmp / "outside"` is the
 * folder that links and dotted paths try to reach. A request goes through `ask`; the tests then
 * read its reply with `as`, or its refusal with `error_code`.
 */
#include "server_fixture.hpp"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using namespace orvexa::test_server;
using namespace orvexa::test_server::testing;
using orvexa::protocol::EntryKind;
using orvexa::protocol::ErrorCode;
using orvexa::protocol::FileEntry;
using orvexa::protocol::RemotePath;
using orvexa::protocol::Request;
using orvexa::protocol::Response;

// The expected counts below are worked out from this tree. Under docs lie Report.PDF (4 bytes),
// deep, and deep/report-2.md (3 bytes), so a file added there changes the totals expected of copy,
// chmod and properties, and its name may turn up in the search.
class FileOps : public ServedFolder {
 protected:
  void SetUp() override {
    write_file(served("notes.txt"), "hello");
    write_file(served(".hidden"), "h");
    write_file(served("docs/Report.PDF"), "%PDF");
    write_file(served("docs/deep/report-2.md"), "# r");
    // A relative target is read from the link's own folder, so this one stays inside. The listing
    // test expects the stored text "notes.txt" back, not a resolved path.
    fs::create_symlink("notes.txt", served("link"));
    fs::create_directory_symlink("docs", served("docs-link"));
    fs::create_directory_symlink((tmp / "outside").string(), served("out"));
    // Making a link needs no existing target. This one names a file that is not there, and a
    // listing still has to show the link.
    fs::create_symlink((tmp / "outside/new-file").string(), served("dangling-out"));
  }

  // The pointer aims into the caller's vector, so it holds only as long as the reply does. An
  // absent name gives nullptr, which the test for hidden entries relies on.
  const FileEntry* find(const std::vector<FileEntry>& entries, std::string_view name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.name == name; });
    return it == entries.end() ? nullptr : &*it;
  }
};

TEST_F(FileOps, ListingDescribesEachEntry) {
  auto hidden_too = as<Response::DirListing>(ask(Request{Request::ListDir{remote(), true}}));
  ASSERT_TRUE(hidden_too);
  std::vector<std::string> names;
  for (const auto& e : hidden_too->entries) names.push_back(e.name);
  // ElementsAre checks the order as well as the names: "." sorts before the letters and "docs"
  // before the longer "docs-link". Replies in raw directory order would differ from one file
  // system to another.
  EXPECT_THAT(names, ::testing::ElementsAre(".hidden", "dangling-out", "docs", "docs-link", "link", "notes.txt", "out"));

  const FileEntry* notes = find(hidden_too->entries, "notes.txt");
  EXPECT_EQ(notes->kind, EntryKind::File);
  EXPECT_EQ(notes->size, 5u);
  EXPECT_EQ(notes->path, remote("notes.txt"));
  EXPECT_EQ(notes->mime_hint, "text/plain");
  EXPECT_TRUE(notes->modified_unix.has_value());
  EXPECT_TRUE(find(hidden_too->entries, ".hidden")->is_hidden);
  const FileEntry* link = find(hidden_too->entries, "link");
  // The entry describes the link itself, though its target is a regular file.
  EXPECT_EQ(link->kind, EntryKind::Symlink);
  EXPECT_EQ(link->symlink_target, RemotePath("notes.txt"));
  EXPECT_EQ(find(hidden_too->entries, "docs")->kind, EntryKind::Directory);
  EXPECT_EQ(find(hidden_too->entries, "docs")->mime_hint, "inode/directory");

  auto plain = as<Response::DirListing>(ask(Request{Request::ListDir{remote(), false}}));
  EXPECT_EQ(find(plain->entries, ".hidden"), nullptr);
  // Seven entries with the hidden ones, six without: ".hidden" is the one name here that starts
  // with a dot.
  EXPECT_EQ(plain->entries.size(), hidden_too->entries.size() - 1);
}

TEST_F(FileOps, ListingThroughALinkReportsTheRealFolder) {
  auto listing = as<Response::DirListing>(ask(Request{Request::ListDir{remote("docs-link/"), false}}));
  ASSERT_TRUE(listing);
  // `path` repeats the request, trailing slash included, while `canonical_path` is the folder the
  // link led to. Entry paths are built on the latter, so Report.PDF comes back below docs and not
  // below docs-link.
  EXPECT_EQ(listing->path, remote("docs-link/"));
  EXPECT_EQ(listing->canonical_path, remote("docs"));
  EXPECT_EQ(find(listing->entries, "Report.PDF")->path, remote("docs/Report.PDF"));
  EXPECT_EQ(find(listing->entries, "Report.PDF")->mime_hint, "application/pdf");
}

// Each request has at least one path that leaves the served folder through a link, through ".." or
// as an absolute path. Rename and Copy appear with the bad path once as source and once as
// destination, since either side alone could let something through. Extract names an archive that
// does not exist, so the bad destination has to win over NotFound.
TEST_F(FileOps, HostilePathsAreRefusedAndTouchNothingOutside) {
  const std::string outside = (tmp / "outside").string();
  const std::vector<Request> hostile = {
      Request{Request::ListDir{remote("out"), false}},
      Request{Request::ListDir{remote(".."), false}},
      Request{Request::ListDir{RemotePath(outside), false}},
      Request{Request::Stat{remote("out/secret")}},
      Request{Request::CreateFile{remote("out/planted")}},
      Request{Request::CreateFile{remote("../outside/planted")}},
      Request{Request::CreateDir{remote("out/planted")}},
      Request{Request::Rename{remote("notes.txt"), remote("out/notes.txt")}},
      Request{Request::Rename{remote("out/secret"), remote("stolen")}},
      Request{Request::Copy{{remote("out/secret")}, remote()}},
      Request{Request::Copy{{remote("notes.txt")}, remote("out")}},
      Request{Request::Move{{remote("notes.txt")}, RemotePath(outside)}},
      Request{Request::Delete{{remote("out/secret")}, false}},
      Request{Request::Delete{{remote("docs/../..")}, false}},
      Request{Request::Search{remote("out"), "secret", 10}},
      Request{Request::Properties{remote("out/secret")}},
      Request{Request::ComputeChecksum{remote("out/secret")}},
      Request{Request::Chmod{remote("out"), 0777, true}},
      Request{Request::Compress{{remote("notes.txt")}, remote("out/a.tar.gz")}},
      Request{Request::Extract{remote("a.tar.gz"), remote("out")}},
      Request{Request::DiskUsage{RemotePath("/")}},
  };
  for (const auto& r : hostile) {
    // The index is the request kind's position in the variant. Rows of the same kind share it.
    SCOPED_TRACE(r.index());
    auto code = error_code(ask(r));
    // Fatal, because the next line dereferences the code; a request that went through ends the
    // test here.
    ASSERT_TRUE(code.has_value());
    EXPECT_THAT(*code, ::testing::AnyOf(ErrorCode::PermissionDenied, ErrorCode::InvalidPath));
  }
  // Looked at after all the requests have run, so one planted, renamed or deleted file shows up
  // whichever row caused it.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(tmp / "outside")) left.push_back(e.path().filename().string());
  EXPECT_THAT(left, ::testing::ElementsAre("secret"));
  EXPECT_EQ(read_file(tmp / "outside/secret"), "secret");
  struct stat st {};
  ::stat((tmp / "outside").c_str(), &st);
  // The recursive Chmod above asked for 0777 through the link "out"; had it been followed, the
  // outside folder would now carry that mode.
  EXPECT_NE(st.st_mode & 0777, 0777u);
}

TEST_F(FileOps, ThePathlessRequestsNeedNoSignIn) {
  // This session is not signed in, so the test calls handle_request itself. The Stat names a file
  // that exists, which leaves the missing sign-in as the reason for its refusal.
  Session anonymous{false};
  EXPECT_TRUE(handle_request(*ctx, anonymous, Request{Request::Hello{"0.1.0"}}).is<Response::Hello>());
  EXPECT_EQ(error_code(handle_request(*ctx, anonymous, Request{Request::Stat{remote("notes.txt")}})), ErrorCode::Unauthorized);
}

TEST_F(FileOps, CreateFoldersAndFiles) {
  EXPECT_TRUE(ask(Request{Request::CreateDir{remote("new")}}).is<Response::Ok>());
  EXPECT_TRUE(fs::is_directory(served("new")));
  // Again: an existing folder is no failure (uploads of a tree over itself rely on it).
  EXPECT_TRUE(ask(Request{Request::CreateDir{remote("new")}}).is<Response::Ok>());
  // Only a folder already there counts as success; a file of that name is in the way.
  EXPECT_EQ(error_code(ask(Request{Request::CreateDir{remote("notes.txt")}})), ErrorCode::AlreadyExists);
  // Parents are not made on demand: "a" is missing, so "a/b" is NotFound.
  EXPECT_EQ(error_code(ask(Request{Request::CreateDir{remote("a/b")}})), ErrorCode::NotFound);

  EXPECT_TRUE(ask(Request{Request::CreateFile{remote("new/empty.txt")}}).is<Response::Ok>());
  EXPECT_EQ(fs::file_size(served("new/empty.txt")), 0u);
  EXPECT_EQ(error_code(ask(Request{Request::CreateFile{remote("notes.txt")}})), ErrorCode::AlreadyExists);
  EXPECT_EQ(read_file(served("notes.txt")), "hello");
}

TEST_F(FileOps, RenameNeverOverwrites) {
  // The second path is the complete new name, not a folder to move into, so naming the existing
  // docs is a collision.
  EXPECT_EQ(error_code(ask(Request{Request::Rename{remote("notes.txt"), remote("docs")}})), ErrorCode::AlreadyExists);
  EXPECT_EQ(error_code(ask(Request{Request::Rename{remote("missing"), remote("x")}})), ErrorCode::NotFound);
  // A folder cannot become its own descendant.
  EXPECT_EQ(error_code(ask(Request{Request::Rename{remote("docs"), remote("docs/deep/docs")}})), ErrorCode::InvalidPath);
  EXPECT_EQ(error_code(ask(Request{Request::Rename{remote(), remote("x")}})), ErrorCode::PermissionDenied);

  ASSERT_TRUE(ask(Request{Request::Rename{remote("notes.txt"), remote("docs/renamed.txt")}}).is<Response::Ok>());
  EXPECT_EQ(read_file(served("docs/renamed.txt")), "hello");
  EXPECT_FALSE(fs::exists(served("notes.txt")));
}

TEST_F(FileOps, CopyKeepsBothAndNamesTheDuplicate) {
  auto copied = as<Response::OpSummary>(ask(Request{Request::Copy{{remote("notes.txt"), remote("docs")}, remote()}}));
  ASSERT_TRUE(copied);
  // The suffix goes before a file's extension but at the end of a folder's name, as in "docs
  // (copy)".
  EXPECT_EQ(read_file(served("notes (copy).txt")), "hello");
  EXPECT_EQ(read_file(served("docs (copy)/deep/report-2.md")), "# r");
  EXPECT_EQ(copied->items_processed, 1u + 4u);  // the file; the folder, its file, subfolder and its file
  // "hello" is 5 bytes, "%PDF" 4 and "# r" 3, 12 in all; folders add no bytes.
  EXPECT_EQ(copied->bytes_processed, 5u + 4u + 3u);

  ASSERT_TRUE(ask(Request{Request::Copy{{remote("notes.txt")}, remote()}}).is<Response::OpSummary>());
  // Both "notes.txt" and "notes (copy).txt" are taken by now, so the numbering starts at 2.
  EXPECT_TRUE(fs::exists(served("notes (copy 2).txt")));
  // Links are copied as links, not followed.
  ASSERT_TRUE(ask(Request{Request::Copy{{remote("out")}, remote("docs")}}).is<Response::OpSummary>());
  EXPECT_TRUE(fs::is_symlink(served("docs/out")));

  // The copy would land inside the tree being copied.
  EXPECT_EQ(error_code(ask(Request{Request::Copy{{remote("docs")}, remote("docs/deep")}})), ErrorCode::InvalidPath);
  EXPECT_EQ(error_code(ask(Request{Request::Copy{{remote("notes.txt")}, remote("notes.txt")}})), ErrorCode::NotADirectory);
}

TEST_F(FileOps, MoveIntoAFolder) {
  write_file(served("docs/notes.txt"), "other");
  // Unlike Copy, Move does not pick a free name; it refuses, and the file already there keeps its
  // content.
  EXPECT_EQ(error_code(ask(Request{Request::Move{{remote("notes.txt")}, remote("docs")}})), ErrorCode::AlreadyExists);
  EXPECT_EQ(read_file(served("docs/notes.txt")), "other");
  EXPECT_EQ(error_code(ask(Request{Request::Move{{remote("docs")}, remote("docs/deep")}})), ErrorCode::InvalidPath);

  auto moved = as<Response::OpSummary>(ask(Request{Request::Move{{remote("notes.txt"), remote(".hidden")}, remote("docs/deep")}}));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->items_processed, 2u);
  EXPECT_EQ(read_file(served("docs/deep/notes.txt")), "hello");
  EXPECT_FALSE(fs::exists(served("notes.txt")));
}

TEST_F(FileOps, DeleteToTrashOrForGood) {
  auto trashed = as<Response::OpSummary>(ask(Request{Request::Delete{{remote("notes.txt"), remote("docs")}, true}}));
  ASSERT_TRUE(trashed);
  // Delete counts the items named in the request: docs is one, whatever it holds. Copy counted the
  // same folder as four.
  EXPECT_EQ(trashed->items_processed, 2u);
  EXPECT_EQ(read_file(tmp / "state/trash/notes.txt"), "hello");
  EXPECT_TRUE(fs::exists(tmp / "state/trash/docs/deep/report-2.md"));
  EXPECT_FALSE(fs::exists(served("docs")));

  // A second item of the same name keeps the first in the trash.
  write_file(served("notes.txt"), "again");
  ASSERT_TRUE(ask(Request{Request::Delete{{remote("notes.txt")}, true}}).is<Response::OpSummary>());
  EXPECT_EQ(read_file(tmp / "state/trash/notes (copy).txt"), "again");

  // Deleting a link removes the link, never what it points at.
  ASSERT_TRUE(ask(Request{Request::Delete{{remote("out")}, false}}).is<Response::OpSummary>());
  // symlink_status looks at the link itself. Plain exists would follow it and answer for the
  // outside folder.
  EXPECT_FALSE(fs::exists(fs::symlink_status(served("out"))));
  EXPECT_TRUE(fs::exists(tmp / "outside/secret"));

  EXPECT_EQ(error_code(ask(Request{Request::Delete{{remote("missing")}, false}})), ErrorCode::NotFound);
  EXPECT_EQ(error_code(ask(Request{Request::Delete{{remote()}, false}})), ErrorCode::PermissionDenied);
}

TEST_F(FileOps, ChmodRecursiveReachesEverythingButLinks) {
  auto changed = as<Response::OpSummary>(ask(Request{Request::Chmod{remote("docs"), 0600, true}}));
  ASSERT_TRUE(changed);
  // docs itself, Report.PDF, deep and report-2.md. Properties counts the same folder as two files
  // and one folder, leaving out docs itself.
  EXPECT_EQ(changed->items_processed, 4u);
  // Folders without x are changed last, so the walk below them still worked.
  ::chmod(served("docs").c_str(), 0700);
  ::chmod(served("docs/deep").c_str(), 0700);
  // The two calls above gave the folders their x back, docs first because deep is reached through
  // it. Without that an ordinary user could not look up this file.
  EXPECT_EQ(fs::status(served("docs/deep/report-2.md")).permissions(), fs::perms(0600));

  auto one = as<Response::OpSummary>(ask(Request{Request::Chmod{remote("notes.txt"), 04755, false}}));
  ASSERT_TRUE(one);
  EXPECT_EQ(one->items_processed, 1u);
  struct stat st {};
  ::stat(served("notes.txt").c_str(), &st);
  // The mask 07777 keeps the set-id and sticky bits, so losing the leading 4 would show; 0777
  // would hide it.
  EXPECT_EQ(st.st_mode & 07777, 04755u);
}

TEST_F(FileOps, PropertiesOfAFileAFolderAndALink) {
  auto file = as<Response::Properties>(ask(Request{Request::Properties{remote("notes.txt")}}));
  ASSERT_TRUE(file);
  const auto& f = file->properties;
  EXPECT_EQ(f.name, "notes.txt");
  EXPECT_EQ(f.parent, remote());
  EXPECT_EQ(f.kind, EntryKind::File);
  EXPECT_EQ(f.size_bytes, 5u);
  EXPECT_EQ(f.file_count + f.dir_count, 0u);
  EXPECT_EQ(f.owner_uid, ::getuid());
  EXPECT_TRUE(f.owner_name.has_value());
  EXPECT_TRUE(f.inode.has_value());
  EXPECT_EQ(f.hard_links, 1u);
  ASSERT_TRUE(f.disk_space.has_value());
  EXPECT_GT(f.disk_space->total_bytes, 0u);

  auto folder = as<Response::Properties>(ask(Request{Request::Properties{remote("docs")}}));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->properties.file_count, 2u);
  EXPECT_EQ(folder->properties.dir_count, 1u);
  EXPECT_EQ(folder->properties.size_bytes, 4u + 3u);
  EXPECT_FALSE(folder->properties.partial_scan);

  auto root = as<Response::Properties>(ask(Request{Request::Properties{remote()}}));
  ASSERT_TRUE(root);
  // The served folder is the top of what a client may see, so it reports no parent.
  EXPECT_EQ(root->properties.parent, std::nullopt);

  // A link pointing out is described as a link; nothing of its target is read.
  auto link = as<Response::Properties>(ask(Request{Request::Properties{remote("out")}}));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->properties.kind, EntryKind::Symlink);
  EXPECT_EQ(link->properties.symlink_target, RemotePath((tmp / "outside").string()));
}

TEST_F(FileOps, ChecksumIsSha256OfTheContent) {
  write_file(served("abc"), "abc");
  auto sum = as<Response::Checksum>(ask(Request{Request::ComputeChecksum{remote("abc")}}));
  ASSERT_TRUE(sum);
  // The digest of the three bytes "abc", a well-known SHA-256 example, as lowercase hex.
  EXPECT_EQ(sum->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sum->bytes_hashed, 3u);
  EXPECT_EQ(sum->path, remote("abc"));

  // Longer than one read block, so the digest spans several updates.
  write_file(served("big"), std::string(1'300'000, 'a'));
  auto big = as<Response::Checksum>(ask(Request{Request::ComputeChecksum{remote("big")}}));
  ASSERT_TRUE(big);
  EXPECT_EQ(big->bytes_hashed, 1'300'000u);
  // 32 digest bytes make 64 hex digits. Just the length is checked here, not the value.
  EXPECT_EQ(big->sha256.size(), 64u);
  EXPECT_EQ(error_code(ask(Request{Request::ComputeChecksum{remote("docs")}})), ErrorCode::IsADirectory);
}

TEST_F(FileOps, SearchMatchesNamesBelowAFolderUpToTheLimit) {
  // Names match without regard to case; the walk does not follow links, so the folder
  // behind docs-link is not searched twice.
  auto hits = as<Response::SearchResults>(ask(Request{Request::Search{remote(), "REPORT", 500}}));
  ASSERT_TRUE(hits);
  std::vector<std::string> names;
  for (const auto& e : hits->entries) names.push_back(e.name);
  // The walk's order is left open, but duplicates are not: following docs-link would list both
  // files twice and fail here.
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("Report.PDF", "report-2.md"));

  auto capped = as<Response::SearchResults>(ask(Request{Request::Search{remote(), "report", 1}}));
  EXPECT_EQ(capped->entries.size(), 1u);
  // Every name contains the empty string, yet an empty query finds nothing.
  EXPECT_TRUE(as<Response::SearchResults>(ask(Request{Request::Search{remote(), "", 500}}))->entries.empty());
  EXPECT_EQ(error_code(ask(Request{Request::Search{remote("notes.txt"), "x", 5}})), ErrorCode::NotADirectory);
}

TEST_F(FileOps, DiskUsageOfTheServedVolume) {
  auto usage = as<Response::DiskUsage>(ask(Request{Request::DiskUsage{remote()}}));
  ASSERT_TRUE(usage);
  EXPECT_GT(usage->info.total_bytes, 0u);
  // The numbers come from the machine's real volume, so the test can check no more than how they
  // relate.
  EXPECT_LE(usage->info.available_bytes, usage->info.total_bytes);
}

}  // namespace
