// The request operations of a signed-in backend against the test server: listing and
// search, simple operations and archives, properties, checksums, permissions and disk
// usage, editor loading and saving, and the texts of every kind of failure.

#include "harness.hpp"

#include "net/remote_ops.hpp"
#include "protocol/records.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <iterator>
#include <string>
#include <vector>

namespace orvexa::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::UnorderedElementsAre;
using protocol::ErrorCode;
using protocol::RemotePath;
using protocol::Request;
using protocol::Response;
using test_server::Fault;
using test_server::request_index;

void write_file(const fs::path& p, std::string_view content) {
  std::ofstream out(p, std::ios::binary);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> names_of(const std::vector<protocol::FileEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// The next event, which must be a T; for events without a default value.
template <typename T>
std::optional<T> next_of(Client& c) {
  auto event = c.next_event();
  if (!event) {
    ADD_FAILURE() << "no event arrived";
    return std::nullopt;
  }
  if (auto* wanted = event->get_if<T>()) return std::move(*wanted);
  ADD_FAILURE() << "another event arrived: " << Client::describe(*event);
  return std::nullopt;
}

// A signed-in backend on a fresh server.
class RemoteOps : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = h_.sign_in(c_);
    ASSERT_NE(c_.backend->current_conn(), nullptr);
    root_ = session_.root_dir.str();
  }

  net::RemoteBackend& backend() { return *c_.backend; }
  fs::path local(std::string_view name) const { return fs::path(root_) / name; }
  RemotePath remote(std::string_view name) const { return RemotePath(root_ + "/" + std::string(name)); }
  test_server::Misbehaviour& misbehave() { return h_.server().misbehaviour(); }

  // The connection still answers a listing after whatever came before.
  void expect_still_usable() {
    backend().list_dir(RemotePath(root_), false);
    auto listed = c_.next<BackendEvent::DirListed>();
    EXPECT_EQ(listed.path, RemotePath(root_));
  }

  Harness h_;
  Client c_;
  BackendEvent::LoginSucceeded session_;
  std::string root_;
};

TEST_F(RemoteOps, ListingNamesTheCanonicalFolderAndCarriesTheTreeTargetAndNumberBack) {
  fs::create_directory(local("real"));
  write_file(local("real/a.txt"), "hello");
  write_file(local("real/.hidden"), "");
  fs::create_directory_symlink(local("real"), local("link"));

  backend().list_dir(remote("link"), false, std::nullopt, 41);
  auto plain = c_.next<BackendEvent::DirListed>();
  EXPECT_EQ(plain.path, remote("real"));
  ASSERT_EQ(names_of(plain.entries), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(plain.entries[0].size, 5u);
  EXPECT_EQ(plain.tree_target, std::nullopt);
  EXPECT_EQ(plain.request, 41u);

  // A failed listing names its number in the error.
  backend().list_dir(remote("missing"), false, std::nullopt, 42);
  EXPECT_EQ(c_.next<BackendEvent::Error>().listing, 42u);

  backend().list_dir(remote("real"), true, RemotePath("/tree/node"));
  auto tree = c_.next<BackendEvent::DirListed>();
  EXPECT_THAT(names_of(tree.entries), UnorderedElementsAre(".hidden", "a.txt"));
  EXPECT_EQ(tree.tree_target, RemotePath("/tree/node"));
}

TEST_F(RemoteOps, SearchFindsNamesBelowTheFolderAndAsksForAtMost500) {
  fs::create_directories(local("deep/er"));
  write_file(local("deep/er/Needle.txt"), "");
  write_file(local("hay.txt"), "");
  backend().search(RemotePath(root_), "needle");
  auto found = c_.next<BackendEvent::SearchResults>();
  EXPECT_EQ(found.query, "needle");
  EXPECT_EQ(names_of(found.entries), std::vector<std::string>{"Needle.txt"});

  // The server would give up to 10,000: the client's own limit is what cuts this.
  fs::create_directory(local("many"));
  for (int i = 0; i < 520; ++i) write_file(local(fmt::format("many/pin{}", i)), "");
  backend().search(remote("many"), "pin");
  EXPECT_EQ(c_.next<BackendEvent::SearchResults>().entries.size(), net::SEARCH_RESULT_LIMIT);
}

TEST_F(RemoteOps, SimpleOperationsChangeTheServerFolderAndReportTheirLabels) {
  write_file(local("doc.txt"), "text");
  fs::create_directory(local("dest"));
  fs::create_directory(local("out"));
  struct Case {
    const char* label;
    std::function<void()> start;
    std::string want;
    std::function<bool()> done_on_disk;
  } cases[] = {
      {"create folder", [&] { backend().create_dir(remote("new")); }, "Folder created",
       [&] { return fs::is_directory(local("new")); }},
      {"create file", [&] { backend().create_file(remote("empty.txt")); }, "File created",
       [&] { return fs::is_regular_file(local("empty.txt")); }},
      {"rename", [&] { backend().rename(remote("empty.txt"), remote("renamed.txt")); }, "Renamed successfully",
       [&] { return fs::exists(local("renamed.txt")) && !fs::exists(local("empty.txt")); }},
      {"copy", [&] { backend().copy({remote("doc.txt")}, remote("dest")); }, "Copied on server (1 item(s))",
       [&] { return read_file(local("dest/doc.txt")) == "text"; }},
      {"move", [&] { backend().move_items({remote("renamed.txt")}, remote("new")); }, "Moved on server (1 item(s))",
       [&] { return fs::exists(local("new/renamed.txt")); }},
      {"compress", [&] { backend().compress_remote({remote("doc.txt"), remote("new")}, remote("pack.tar.gz")); },
       "Created archive 'pack.tar.gz' (3 item(s))", [&] { return fs::is_regular_file(local("pack.tar.gz")); }},
      {"extract", [&] { backend().extract_remote(remote("pack.tar.gz"), remote("out")); },
       "Extracted 'pack.tar.gz' (3 item(s))", [&] { return read_file(local("out/doc.txt")) == "text"; }},
      {"delete to trash", [&] { backend().delete_items({remote("dest")}, true); }, "Moved to Trash (1 item(s))",
       [&] { return !fs::exists(local("dest")); }},
      {"delete permanently", [&] { backend().delete_items({remote("new")}, false); },
       "Deleted permanently (1 item(s))", [&] { return !fs::exists(local("new")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.start();
    auto done = c_.next<BackendEvent::RemoteOpDone>();
    EXPECT_EQ(done.message, c.want);
    EXPECT_TRUE(done.refresh);
    EXPECT_TRUE(c.done_on_disk());
  }
}

TEST_F(RemoteOps, SimpleOperationTextsFollowTheReplyKind) {
  struct Case {
    const char* label;
    std::size_t kind;
    Fault fault;
    std::function<void()> start;
    std::string want;
  } cases[] = {
      {"a count of zero keeps the count form", request_index<Request::Copy>(),
       Fault::reply(Response{Response::OpSummary{0, 99}}), [&] { backend().copy({remote("x")}, remote("y")); },
       "Copied on server (0 item(s))"},
      {"Ok gives the bare label", request_index<Request::Copy>(), Fault::reply(Response{Response::Ok{}}),
       [&] { backend().copy({remote("x")}, remote("y")); }, "Copied on server"},
      {"an archive path without a name", request_index<Request::Compress>(), Fault::reply(Response{Response::Ok{}}),
       [&] { backend().compress_remote({remote("x")}, RemotePath("/")); }, "Created archive 'archive.tar.gz'"},
      {"an archive path ending in ..", request_index<Request::Extract>(), Fault::reply(Response{Response::Ok{}}),
       [&] { backend().extract_remote(RemotePath("/srv/.."), remote("y")); }, "Extracted 'archive'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    misbehave().set(c.kind, c.fault, 1);
    c.start();
    EXPECT_EQ(c_.next<BackendEvent::RemoteOpDone>().message, c.want);
  }
}

// Every operation that reports a failure, with the text it gives for a refusal, for a
// reply it does not expect and for a stream that ends without a reply; afterwards the
// connection must still answer.
TEST_F(RemoteOps, EveryFailureGivesTheOperationsTextAndLeavesTheConnectionUsable) {
  write_file(local("f.txt"), "content");
  using Text = std::function<std::string(Client&)>;
  Text error_text = [](Client& c) { return c.next<BackendEvent::Error>().message; };
  auto result_text = [](const auto& result) { return result.ok() ? std::string("<ok>") : result.error().full(); };
  struct Op {
    const char* name;
    std::size_t kind;
    std::function<void()> start;
    Text text;
    Response unexpected_reply;
    std::string unexpected_text;
    std::string prefix;  // before every failure text of this operation
  } ops[] = {
      {"list", request_index<Request::ListDir>(), [&] { backend().list_dir(remote("f"), false); }, error_text,
       Response{Response::Ok{}}, "unexpected response: Ok", ""},
      {"search", request_index<Request::Search>(), [&] { backend().search(RemotePath(root_), "f"); }, error_text,
       Response{Response::Ok{}}, "unexpected response: Ok", ""},
      {"simple operation", request_index<Request::CreateDir>(), [&] { backend().create_dir(remote("d")); },
       error_text, Response{Response::WriteReady{}}, "unexpected response: WriteReady", ""},
      {"chmod", request_index<Request::Chmod>(), [&] { backend().chmod_remote(remote("f.txt"), 0600, false); },
       error_text, Response{Response::WriteReady{}}, "unexpected chmod response: WriteReady", ""},
      {"properties", request_index<Request::Properties>(),
       [&] { backend().fetch_remote_properties(remote("f.txt")); },
       [&](Client& c) {
         auto loaded = next_of<BackendEvent::PropertiesLoaded>(c);
         if (!loaded) return std::string("<none>");
         EXPECT_EQ(loaded->path, remote("f.txt"));
         EXPECT_TRUE(loaded->remote);
         return result_text(loaded->result);
       },
       Response{Response::Ok{}}, "unexpected properties response: Ok", ""},
      {"checksum", request_index<Request::ComputeChecksum>(),
       [&] { backend().compute_remote_checksum(remote("f.txt")); },
       [&](Client& c) {
         auto computed = next_of<BackendEvent::ChecksumComputed>(c);
         if (!computed) return std::string("<none>");
         EXPECT_EQ(computed->path, remote("f.txt"));
         EXPECT_TRUE(computed->remote);
         return result_text(computed->result);
       },
       Response{Response::Ok{}}, "unexpected checksum response: Ok", ""},
      {"editor load", request_index<Request::StreamRead>(),
       [&] { backend().open_file_for_edit(remote("f.txt"), protocol::EDIT_READ_LIMIT); },
       [&](Client& c) {
         auto loaded = next_of<BackendEvent::FileLoaded>(c);
         if (!loaded) return std::string("<none>");
         EXPECT_EQ(loaded->file_size, 0u);
         return result_text(loaded->result);
       },
       Response{Response::Ok{}}, "unexpected stream meta: Ok", ""},
      {"editor save", request_index<Request::StreamWrite>(), [&] { backend().save_file_text(remote("f.txt"), "x"); },
       error_text, Response{Response::Ok{}}, "unexpected write response: Ok", "Save failed: "},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.name);
    const std::pair<Fault, std::string> faults[] = {
        {Fault::error(ErrorCode::PermissionDenied, "no access here"), "no access here"},
        {Fault::error(ErrorCode::IoError, ""), ""},
        {Fault::reply(op.unexpected_reply), op.unexpected_text},
        {Fault::close_stream(), "unexpected eof"},
    };
    for (const auto& [fault, want] : faults) {
      misbehave().set(op.kind, fault, 1);
      op.start();
      EXPECT_EQ(op.text(c_), op.prefix + want);
      expect_still_usable();
    }
  }
  EXPECT_EQ(read_file(local("f.txt")), "content") << "no failed save may touch the file";
}

TEST_F(RemoteOps, PropertiesAndChecksumNameThePathAsAsked) {
  write_file(local("abc.txt"), "abc");
  backend().fetch_remote_properties(remote("abc.txt"));
  auto loaded = next_of<BackendEvent::PropertiesLoaded>(c_);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->remote);
  EXPECT_EQ(loaded->path, remote("abc.txt"));
  ASSERT_TRUE(loaded->result.ok()) << loaded->result.error().full();
  EXPECT_EQ(loaded->result->name, "abc.txt");
  EXPECT_EQ(loaded->result->size_bytes, 3u);

  // A path written differently still comes back exactly as passed.
  const RemotePath odd(root_ + "//abc.txt");
  backend().compute_remote_checksum(odd);
  auto sum = next_of<BackendEvent::ChecksumComputed>(c_);
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->path, odd);
  EXPECT_TRUE(sum->remote);
  ASSERT_TRUE(sum->result.ok()) << sum->result.error().full();
  EXPECT_EQ(sum->result->sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sum->result->bytes_hashed, 3u);
}

TEST_F(RemoteOps, ChmodReportsTheModeThenTheRefreshedProperties) {
  write_file(local("run.sh"), "#!/bin/sh\n");
  fs::create_directory(local("tree"));
  write_file(local("tree/inner"), "");

  backend().chmod_remote(remote("run.sh"), 0100755, false);  // kind bits are cut off
  EXPECT_EQ(c_.next<BackendEvent::RemoteOpDone>().message, "Updated permissions to 0755 (1 item(s))");
  auto loaded = next_of<BackendEvent::PropertiesLoaded>(c_);
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->result.ok()) << loaded->result.error().full();
  EXPECT_EQ(loaded->result->permissions & 07777, 0755u);
  EXPECT_EQ(fs::status(local("run.sh")).permissions(), fs::perms(0755));

  backend().chmod_remote(remote("tree"), 0750, true);
  EXPECT_EQ(c_.next<BackendEvent::RemoteOpDone>().message, "Updated permissions to 0750 (2 item(s))");
  EXPECT_TRUE(next_of<BackendEvent::PropertiesLoaded>(c_));
  EXPECT_EQ(fs::status(local("tree/inner")).permissions(), fs::perms(0750));

  // A server that only says Ok changed the permissions too.
  misbehave().set<Request::Chmod>(Fault::reply(Response{Response::Ok{}}), 1);
  backend().chmod_remote(remote("run.sh"), 0640, false);
  EXPECT_EQ(c_.next<BackendEvent::RemoteOpDone>().message, "Updated permissions to 0640");
  EXPECT_TRUE(next_of<BackendEvent::PropertiesLoaded>(c_));

  // The refresh failing after a change is silent: only the change is reported.
  misbehave().set<Request::Properties>(Fault::error(ErrorCode::IoError, "gone"), 1);
  backend().chmod_remote(remote("run.sh"), 0700, false);
  EXPECT_EQ(c_.next<BackendEvent::RemoteOpDone>().message, "Updated permissions to 0700 (1 item(s))");
  expect_still_usable();
  EXPECT_TRUE(c_.drain_now().empty());
}

TEST_F(RemoteOps, DiskUsageArrivesOnlyWhenTheServerAnswersWithIt) {
  backend().fetch_disk_usage(RemotePath(root_));
  auto usage = c_.next<BackendEvent::DiskUsageLoaded>();
  EXPECT_GT(usage.info.total_bytes, 0u);
  EXPECT_LE(usage.info.available_bytes, usage.info.total_bytes);

  const Fault silent[] = {Fault::error(ErrorCode::NotFound, "nope"), Fault::reply(Response{Response::Ok{}}),
                          Fault::close_stream()};
  for (const auto& fault : silent) {
    // Every request meets a fault, however late it reaches the server.
    misbehave().set<Request::DiskUsage>(fault);
    backend().fetch_disk_usage(RemotePath(root_));
    // A listing started after the failed request: its answer may only come alone.
    expect_still_usable();
  }
  EXPECT_TRUE(c_.drain_now().empty());
  misbehave().clear();
}

// Text with characters of every UTF-8 width and both kinds of line end, `size` bytes long.
std::string sample_text(std::size_t size) {
  static constexpr std::string_view kPieces[] = {"plain words ", "\r\n", "caf\xc3\xa9 ", "\xe2\x82\xac ",
                                                 "\xf0\x9f\x98\x80", "\n", "tab\t"};
  std::string out;
  std::size_t i = 0;
  while (out.size() < size) {
    auto piece = kPieces[i++ % std::size(kPieces)];
    if (out.size() + piece.size() > size) piece = "x";
    out += piece;
  }
  return out;
}

TEST_F(RemoteOps, EditorSaveAndLoadRoundTripByteForByte) {
  const std::size_t sizes[] = {0, protocol::TRANSFER_CHUNK_SIZE, protocol::TRANSFER_CHUNK_SIZE + 1,
                               3 * 1024 * 1024 + 17};
  write_file(local("edit.txt"), std::string(5000, 'z'));  // longer than the first text: truncated
  for (std::size_t size : sizes) {
    SCOPED_TRACE(size);
    const std::string text = sample_text(size);
    backend().save_file_text(remote("edit.txt"), text);
    auto saved = c_.next<BackendEvent::FileSaved>();
    EXPECT_EQ(saved.path, remote("edit.txt"));
    EXPECT_EQ(saved.bytes_written, size);
    EXPECT_TRUE(read_file(local("edit.txt")) == text);

    backend().open_file_for_edit(remote("edit.txt"), protocol::EDIT_READ_LIMIT);
    auto loaded = next_of<BackendEvent::FileLoaded>(c_);
    ASSERT_TRUE(loaded);
    ASSERT_TRUE(loaded->result.ok()) << loaded->result.error().full();
    EXPECT_TRUE(*loaded->result == text);
    EXPECT_EQ(loaded->file_size, size);
    EXPECT_EQ(loaded->path, remote("edit.txt"));
  }
}

TEST_F(RemoteOps, EditorRefusesBinaryAndOversizedFiles) {
  write_file(local("bin.dat"), std::string("text, then \xff and more text"));
  write_file(local("big.txt"), std::string(101, 'a'));
  write_file(local("fits.txt"), std::string(100, 'a'));
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::string want;  // empty: the load succeeds
  } cases[] = {
      {"bin.dat", protocol::EDIT_READ_LIMIT, std::string(net::NOT_UTF8_TEXT)},
      // A cut text saved back would truncate the file, so it never opens as if whole.
      {"big.txt", 100, "File too large to edit (101 B; the editor opens files up to 100 B). Download it instead."},
      {"fits.txt", 100, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend().open_file_for_edit(remote(c.name), c.limit);
    auto loaded = next_of<BackendEvent::FileLoaded>(c_);
    ASSERT_TRUE(loaded);
    if (c.want.empty()) {
      ASSERT_TRUE(loaded->result.ok()) << loaded->result.error().full();
      EXPECT_EQ(loaded->file_size, 100u);
      continue;
    }
    ASSERT_FALSE(loaded->result.ok());
    EXPECT_EQ(loaded->result.error().full(), c.want);
    EXPECT_EQ(loaded->file_size, 0u);
  }
  expect_still_usable();
}

TEST_F(RemoteOps, EditorLoadOfAStreamCutShortFails) {
  write_file(local("cut.txt"), std::string(2000, 'c'));
  misbehave().set<Request::StreamRead>(Fault::cut_stream(1000), 1);
  backend().open_file_for_edit(remote("cut.txt"), protocol::EDIT_READ_LIMIT);
  auto loaded = next_of<BackendEvent::FileLoaded>(c_);
  ASSERT_TRUE(loaded);
  ASSERT_FALSE(loaded->result.ok());
  EXPECT_EQ(loaded->result.error().full(), "unexpected eof");
  expect_still_usable();
}

}  // namespace
}  // namespace orvexa::integration
