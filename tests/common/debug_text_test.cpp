#include "protocol/debug.hpp"

#include <gtest/gtest.h>

namespace orvexa::protocol {
namespace {

// A request may carry a password and a chunk a file's bytes: neither may be printable by
// accident.
static_assert(!fmt::is_formattable<Request>::value);
static_assert(!fmt::is_formattable<StreamChunk>::value);

TEST(DebugText, Responses) {
  FileEntry entry{.name = "a.txt", .path = "/a.txt", .kind = EntryKind::File, .size = 3, .permissions = 420,
                  .modified_unix = -1, .symlink_target = std::nullopt, .mime_hint = "text/plain", .is_hidden = false};
  const std::string entry_text =
      "FileEntry { name: \"a.txt\", path: \"/a.txt\", kind: File, size: 3, permissions: 420, modified_unix: "
      "Some(-1), symlink_target: None, mime_hint: \"text/plain\", is_hidden: false }";
  struct Case {
    Response response;
    std::string expected;
  };
  const Case cases[] = {
      {Response::Ok{}, "Ok"},
      {Response::WriteReady{}, "WriteReady"},
      {Response::DirListing{"/srv", "/srv", {}}, "DirListing { path: \"/srv\", canonical_path: \"/srv\", entries: [] }"},
      {Response::Stat{entry}, "Stat(" + entry_text + ")"},
      {Response::SearchResults{{entry, entry}}, "SearchResults([" + entry_text + ", " + entry_text + "])"},
      {Response::AuthFailed{"bad", std::nullopt, 2},
       "AuthFailed { message: \"bad\", retry_after_secs: None, attempts_remaining: Some(2) }"},
      {Response::Error{ErrorCode::NotADirectory, "no"}, "Error { code: NotADirectory, message: \"no\" }"},
      {Response::DiskUsage{{1, 2, 3}}, "DiskUsage(DiskSpaceInfo { total_bytes: 1, free_bytes: 2, available_bytes: 3 })"},
      {Response::OpSummary{2, 18446744073709551615ull},
       "OpSummary { items_processed: 2, bytes_processed: 18446744073709551615 }"},
      {Response::StreamMeta{5, 0}, "StreamMeta { total_size: 5, offset: 0 }"},
      {Response::WriteComplete{5}, "WriteComplete { bytes_written: 5 }"},
      {Response::WatchStarted{"/w"}, "WatchStarted { path: \"/w\" }"},
      {Response::Checksum{"/f", "ab", 9}, "Checksum { path: \"/f\", sha256: \"ab\", bytes_hashed: 9 }"},
      {Response::LoginOk{"1", "box", "ana", "/home/ana", "/", {{"/", "ext4", "root"}}},
       "LoginOk { server_version: \"1\", hostname: \"box\", username: \"ana\", home_dir: \"/home/ana\", root_dir: "
       "\"/\", mounts: [MountInfo { mount_point: \"/\", fs_type: \"ext4\", label: \"root\" }] }"},
      {Response::Hello{"1", "box", "/h", "/", {}},
       "Hello { server_version: \"1\", hostname: \"box\", home_dir: \"/h\", root_dir: \"/\", mounts: [] }"},
      {Response::Properties{FileProperties{.name = "n", .path = "/n", .kind = EntryKind::Other,
                                           .owner_name = "ana", .disk_space = DiskSpaceInfo{1, 2, 3}}},
       "Properties(FileProperties { name: \"n\", path: \"/n\", parent: None, kind: Other, mime_type: \"\", "
       "size_bytes: 0, disk_usage_bytes: 0, file_count: 0, dir_count: 0, partial_scan: false, permissions: 0, "
       "owner_uid: None, owner_name: Some(\"ana\"), group_gid: None, group_name: None, created_unix: None, "
       "modified_unix: None, accessed_unix: None, inode: None, hard_links: None, symlink_target: None, "
       "is_hidden: false, is_readonly: false, disk_space: Some(DiskSpaceInfo { total_bytes: 1, free_bytes: 2, "
       "available_bytes: 3 }) })"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(debug_text(c.response), c.expected);
    EXPECT_EQ(fmt::format("{:?}", c.response), c.expected);
    EXPECT_EQ(fmt::format("{}", c.response), c.expected);
  }
}

TEST(DebugText, EnrollOkNeverShowsThePrivateKey) {
  Response r = Response::EnrollOk{"CA", "CERT", "-----BEGIN PRIVATE KEY-----\nsecret", "box"};
  std::string text = debug_text(r);
  EXPECT_EQ(text, "EnrollOk { ca_cert_pem: \"CA\", client_cert_pem: \"CERT\", client_key_pem: <redacted>, "
                  "hostname: \"box\" }");
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(DebugText, WatchEvents) {
  const std::pair<WatchEvent, std::string> cases[] = {
      {WatchEvent::FileCreated{"/a"}, "FileCreated(\"/a\")"},
      {WatchEvent::FileModified{"/a"}, "FileModified(\"/a\")"},
      {WatchEvent::FileRemoved{"/a"}, "FileRemoved(\"/a\")"},
      {WatchEvent::FileRenamed{std::nullopt, std::nullopt}, "FileRenamed { from: None, to: None }"},
      {WatchEvent::FileRenamed{RemotePath("/a"), RemotePath("/b")}, "FileRenamed { from: Some(\"/a\"), to: Some(\"/b\") }"},
      {WatchEvent::Rescan{"/"}, "Rescan(\"/\")"},
  };
  for (const auto& [event, expected] : cases) EXPECT_EQ(fmt::format("{:?}", event), expected);
}

TEST(DebugText, QuotingEscapes) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\\b\"c", "\"a\\\\b\\\"c\""},
      {"\t\r\n", "\"\\t\\r\\n\""},
      {std::string("a\0b", 3), "\"a\\0b\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"\xC2\x85", "\"\\u{85}\""},                       // NEL, a C1 control
      {"\xE2\x80\x8B", "\"\\u{200b}\""},                 // zero-width space
      {"\xC2\xA0", "\"\\u{a0}\""},                       // no-break space
      {"it's ünïcödé ✓ 😀", "\"it's ünïcödé ✓ 😀\""},  // printable text stays as is
      {"bad\xFF", "\"bad\\xFF\""},                       // a byte that is not UTF-8
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(debug_quoted(in), expected) << in;
}

TEST(DebugText, Enumerations) {
  EXPECT_EQ(fmt::format("{:?}", ErrorCode::PermissionDenied), "PermissionDenied");
  EXPECT_EQ(fmt::format("{:?}", ErrorCode::ProtocolError), "ProtocolError");
  EXPECT_EQ(fmt::format("{:?}", EntryKind::Directory), "Directory");
  EXPECT_EQ(fmt::format("{:?}", EntryKind::Symlink), "Symlink");
}

}  // namespace
}  // namespace orvexa::protocol
