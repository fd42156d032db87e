#include "protocol/codec.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace orvexa::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds expected encodings field by field, independent of the codec's own tables.
struct B {
  Bytes b;
  B& u8(std::uint8_t v) { b.push_back(v); return *this; }
  B& u32(std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i))); return *this; }
  B& u64(std::uint64_t v) { for (int i = 0; i < 8; ++i) b.push_back(std::uint8_t(v >> (8 * i))); return *this; }
  B& str(std::string_view s) { u64(s.size()); b.insert(b.end(), s.begin(), s.end()); return *this; }
  B& none() { return u8(0); }
  B& some() { return u8(1); }
  B& raw(std::initializer_list<std::uint8_t> v) { b.insert(b.end(), v); return *this; }
  operator Bytes() const { return b; }
};

template <typename T>
Bytes encode_ok(const T& record) {
  auto r = encode(record);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message());
  return r.ok() ? *r : Bytes{};
}

template <typename T>
std::string decode_error(const Bytes& bytes) {
  auto r = decode<T>(bytes);
  if (r.ok()) return "<decoded>";
  return r.error().full();
}

FileEntry sample_entry() {
  return FileEntry{.name = "notes.md",
                   .path = "/home/ana/notes.md",
                   .kind = EntryKind::Symlink,
                   .size = 1234,
                   .permissions = 0644,
                   .modified_unix = -5,
                   .symlink_target = RemotePath("/srv/notes.md"),
                   .mime_hint = "text/md",
                   .is_hidden = true};
}

TEST(Encoding, FixedVectors) {
  struct Case {
    const char* what;
    Bytes actual;
    Bytes expected;
  };
  const Case cases[] = {
      {"ListDir / hidden", encode_ok(Request(Request::ListDir{"/", true})),
       Bytes{3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x2F, 1}},
      {"Ok", encode_ok(Response(Response::Ok{})), Bytes{6, 0, 0, 0}},
      {"WriteComplete 10", encode_ok(Response(Response::WriteComplete{10})),
       Bytes{0x0B, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0, 0}},
      {"empty text", encode_ok(Request(Request::Hello{""})), B().u32(0).u64(0)},
      {"empty path", encode_ok(Request(Request::Stat{""})), B().u32(4).u64(0)},
      {"empty list", encode_ok(Request(Request::Copy{{}, "/d"})), B().u32(8).u64(0).str("/d")},
      {"chunk", encode_ok(StreamChunk{{0xAA, 0xBB, 0xCC}, true}), B().u64(3).raw({0xAA, 0xBB, 0xCC}).u8(1)},
      {"empty eof chunk", encode_ok(StreamChunk{{}, true}), B().u64(0).u8(1)},
      {"StreamRead with limit", encode_ok(Request(Request::StreamRead{"/f", 0, EDIT_READ_LIMIT})),
       B().u32(12).str("/f").u64(0).some().u64(4'194'304)},
      {"StreamWrite", encode_ok(Request(Request::StreamWrite{"/f", 0, true, 7})),
       B().u32(13).str("/f").u64(0).u8(1).some().u64(7)},
      {"Login", encode_ok(Request(Request::Login{"0.1.0", "ana", "pw"})),
       B().u32(1).str("0.1.0").str("ana").str("pw")},
      {"Chmod", encode_ok(Request(Request::Chmod{"/x", 0755, false})), B().u32(17).str("/x").u32(0755).u8(0)},
      {"Delete", encode_ok(Request(Request::Delete{{"/a", "/b"}, true})),
       B().u32(10).u64(2).str("/a").str("/b").u8(1)},
      {"DirListing", encode_ok(Response(Response::DirListing{"/h", "/home", {sample_entry()}})),
       B().u32(4).str("/h").str("/home").u64(1)
           .str("notes.md").str("/home/ana/notes.md").u32(2).u64(1234).u32(0644)
           .some().u64(static_cast<std::uint64_t>(-5)).some().str("/srv/notes.md").str("text/md").u8(1)},
      {"AuthFailed", encode_ok(Response(Response::AuthFailed{"no", std::nullopt, 3})),
       B().u32(3).str("no").none().some().u32(3)},
      {"Error", encode_ok(Response(Response::Error{ErrorCode::ProtocolError, "bad"})), B().u32(13).u32(9).str("bad")},
      {"DiskUsage", encode_ok(Response(Response::DiskUsage{{1, 2, 3}})), B().u32(16).u64(1).u64(2).u64(3)},
      {"LoginOk", encode_ok(Response(Response::LoginOk{"1.2", "box", "ana", "/home/ana", "/", {{"/", "ext4", "root"}}})),
       B().u32(1).str("1.2").str("box").str("ana").str("/home/ana").str("/").u64(1).str("/").str("ext4").str("root")},
      {"FileRenamed", encode_ok(WatchEvent(WatchEvent::FileRenamed{std::nullopt, RemotePath("/n")})),
       B().u32(3).none().some().str("/n")},
      {"Rescan", encode_ok(WatchEvent(WatchEvent::Rescan{"/d"})), B().u32(4).str("/d")},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Encoding, PropertiesFieldOrder) {
  FileProperties p{.name = "n", .path = "/n", .parent = RemotePath("/"), .kind = EntryKind::Directory,
                   .mime_type = "inode/directory", .size_bytes = 1, .disk_usage_bytes = 2, .file_count = 3,
                   .dir_count = 4, .partial_scan = true, .permissions = 0700, .owner_uid = 1000,
                   .owner_name = "ana", .group_gid = std::nullopt, .group_name = "staff", .created_unix = 10,
                   .modified_unix = 11, .accessed_unix = std::nullopt, .inode = 99, .hard_links = 2,
                   .symlink_target = std::nullopt, .is_hidden = false, .is_readonly = true,
                   .disk_space = DiskSpaceInfo{100, 50, 25}};
  Bytes expected = B().u32(14).str("n").str("/n").some().str("/").u32(1).str("inode/directory")
                       .u64(1).u64(2).u64(3).u64(4).u8(1).u32(0700).some().u32(1000).some().str("ana")
                       .none().some().str("staff").some().u64(10).some().u64(11).none().some().u64(99)
                       .some().u64(2).none().u8(0).u8(1).some().u64(100).u64(50).u64(25);
  Response r = Response::Properties{p};
  EXPECT_EQ(encode_ok(r), expected);
  auto back = decode<Response>(expected);
  ASSERT_TRUE(back.ok()) << back.error().full();
  EXPECT_EQ(*back, r);
}

TEST(Encoding, EncodedLenIsExact) {
  StreamChunk chunk{Bytes(1000, 7), false};
  EXPECT_EQ(*encoded_len(chunk), 1009u);
  Response listing = Response::DirListing{"/h", "/home", {sample_entry(), sample_entry()}};
  EXPECT_EQ(*encoded_len(listing), encode_ok(listing).size());
}

TEST(Encoding, InvalidUtf8PathFails) {
  // A lone surrogate as a native path would carry it: ED A0 80 is not UTF-8.
  const RemotePath bad(std::string("/a\xED\xA0\x80"));
  const Request cases[] = {
      Request::ListDir{bad, false},
      Request::Copy{{"/ok", bad}, "/dest"},
      Request::Rename{"/ok", bad},
      Request::StreamRead{bad, 0, std::nullopt},
  };
  for (const Request& r : cases) {
    auto len = encoded_len(r);
    ASSERT_FALSE(len.ok());
    EXPECT_EQ(len.error().full(), "path contains invalid UTF-8 characters");
    auto enc = encode(r);
    ASSERT_FALSE(enc.ok());
    EXPECT_EQ(enc.error().full(), "path contains invalid UTF-8 characters");
  }
  // Text fields are not paths and are not checked by the encoder.
  EXPECT_TRUE(encode(Request(Request::Search{"/", "\xFF", 500})).ok());
}

TEST(Decoding, RoundTripsEveryVariant) {
  const Request requests[] = {
      Request::Hello{"0.1.0"}, Request::Login{"0.1.0", "u", "p"}, Request::EnrollClient{"0.1.0", "u", "p", "pc"},
      Request::ListDir{"/", true}, Request::Stat{"/s"}, Request::CreateDir{"/d"}, Request::CreateFile{"/f"},
      Request::Rename{"/a", "/b"}, Request::Copy{{"/a", "/b"}, "/c"}, Request::Move{{"/a"}, "/c"},
      Request::Delete{{"/a"}, false}, Request::Search{"/", "q", 500}, Request::StreamRead{"/f", 0, std::nullopt},
      Request::StreamWrite{"/f", 0, true, 9}, Request::WatchDir{"/w"}, Request::Properties{"/p"},
      Request::ComputeChecksum{"/c"}, Request::Chmod{"/m", 0644, true}, Request::Compress{{"/a"}, "/a.tar.gz"},
      Request::Extract{"/a.tar.gz", "/x"}, Request::DiskUsage{"/"},
  };
  for (std::size_t i = 0; i < std::size(requests); ++i) {
    EXPECT_EQ(requests[i].index(), i);
    auto back = decode<Request>(encode_ok(requests[i]));
    ASSERT_TRUE(back.ok()) << i << ": " << back.error().full();
    EXPECT_EQ(*back, requests[i]) << i;
  }

  const Response responses[] = {
      Response::Hello{"1", "h", "/home", "/", {{"/", "ext4", ""}}},
      Response::LoginOk{"1", "h", "u", "/home/u", "/", {}},
      Response::EnrollOk{"ca", "cert", "key", "h"},
      Response::AuthFailed{"locked", 30, std::nullopt},
      Response::DirListing{"/", "/", {}},
      Response::Stat{sample_entry()},
      Response::Ok{},
      Response::OpSummary{3, 4096},
      Response::SearchResults{{sample_entry(), FileEntry{}}},
      Response::StreamMeta{100, 0},
      Response::WriteReady{},
      Response::WriteComplete{100},
      Response::WatchStarted{"/w"},
      Response::Error{ErrorCode::RateLimited, "slow down"},
      Response::Properties{FileProperties{.name = "x", .disk_space = DiskSpaceInfo{1, 1, 1}}},
      Response::Checksum{"/f", "abc", 3},
      Response::DiskUsage{{10, 5, 4}},
  };
  for (std::size_t i = 0; i < std::size(responses); ++i) {
    EXPECT_EQ(responses[i].index(), i);
    auto back = decode<Response>(encode_ok(responses[i]));
    ASSERT_TRUE(back.ok()) << i << ": " << back.error().full();
    EXPECT_EQ(*back, responses[i]) << i;
  }

  const WatchEvent events[] = {
      WatchEvent::FileCreated{"/a"}, WatchEvent::FileModified{"/b"}, WatchEvent::FileRemoved{"/c"},
      WatchEvent::FileRenamed{RemotePath("/c"), std::nullopt}, WatchEvent::Rescan{"/"},
  };
  for (const WatchEvent& e : events) {
    auto back = decode<WatchEvent>(encode_ok(e));
    ASSERT_TRUE(back.ok()) << back.error().full();
    EXPECT_EQ(*back, e);
  }

  StreamChunk chunk{{0, 1, 2, 255}, false};
  auto back = decode<StreamChunk>(encode_ok(chunk));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, chunk);
}

TEST(Decoding, TrailingBytesAreIgnored) {
  Bytes body = B().u32(11).u64(10).raw({0xDE, 0xAD, 0xBE, 0xEF});
  auto r = decode<Response>(body);
  ASSERT_TRUE(r.ok()) << r.error().full();
  EXPECT_EQ(*r, Response(Response::WriteComplete{10}));
}

TEST(Decoding, FailureTexts) {
  struct Case {
    const char* what;
    std::string actual;
    std::string expected;
  };
  const Case cases[] = {
      {"empty Response", decode_error<Response>({}), "io error: unexpected end of file"},
      {"empty StreamChunk", decode_error<StreamChunk>({}), "io error: unexpected end of file"},
      {"empty WatchEvent", decode_error<WatchEvent>({}), "io error: unexpected end of file"},
      {"empty Request", decode_error<Request>({}), "io error: unexpected end of file"},
      {"short index", decode_error<Response>({6, 0, 0}), "io error: unexpected end of file"},
      {"short u64", decode_error<Response>(B().u32(11).raw({1, 2, 3})), "io error: unexpected end of file"},
      {"missing tag", decode_error<Response>(B().u32(3).str("m")), "io error: unexpected end of file"},
      {"missing text length", decode_error<Response>(B().u32(13).u32(0).raw({5, 0})),
       "io error: unexpected end of file"},
      {"chunk data cut", decode_error<StreamChunk>(B().u64(5).raw({1, 2})), "io error: unexpected end of file"},
      {"chunk without eof flag", decode_error<StreamChunk>(B().u64(1).raw({1})), "io error: unexpected end of file"},
      {"text longer than input", decode_error<Response>(B().u32(12).u64(3).raw({'/', 'a'})), "io error: "},
      {"huge text length", decode_error<Response>(B().u32(12).u64(~0ull)), "io error: "},
      {"huge chunk length", decode_error<StreamChunk>(B().u64(~0ull)), "io error: unexpected end of file"},
      {"invalid byte", decode_error<Response>(B().u32(12).str("/a\xFF")),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 2"},
      {"cut sequence", decode_error<Response>(B().u32(12).str("ab\xE2\x82")),
       "string is not valid utf8: incomplete utf-8 byte sequence from index 2"},
      {"bad continuation", decode_error<Response>(B().u32(12).str("\xE2\x82X")),
       "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index 0"},
      {"surrogate", decode_error<Response>(B().u32(12).str("x\xED\xA0\x80")),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1"},
      {"overlong", decode_error<Response>(B().u32(12).str("\xC0\xAF")),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"above U+10FFFF", decode_error<Response>(B().u32(12).str("\xF4\x90\x80\x80")),
       "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
      {"4-byte cut after 3", decode_error<Response>(B().u32(12).str("\xF0\x9F\x98" "a")),
       "string is not valid utf8: invalid utf-8 sequence of 3 bytes from index 0"},
      {"bool 2", decode_error<StreamChunk>(B().u64(0).u8(2)),
       "invalid u8 while decoding bool, expected 0 or 1, found 2"},
      {"option tag 2", decode_error<Response>(B().u32(3).str("m").u8(2)), "tag for enum is not valid, found 2"},
      {"Response index 17", decode_error<Response>({0x11, 0, 0, 0}),
       "invalid value: integer `17`, expected variant index 0 <= i < 17"},
      {"WatchEvent index 5", decode_error<WatchEvent>(B().u32(5)),
       "invalid value: integer `5`, expected variant index 0 <= i < 5"},
      {"Request index 21", decode_error<Request>(B().u32(21)),
       "invalid value: integer `21`, expected variant index 0 <= i < 21"},
      {"ErrorCode 10", decode_error<Response>(B().u32(13).u32(10).str("x")),
       "invalid value: integer `10`, expected variant index 0 <= i < 10"},
      {"EntryKind 4", decode_error<Response>(B().u32(5).str("n").str("/n").u32(4)),
       "invalid value: integer `4`, expected variant index 0 <= i < 4"},
      {"index 4294967295", decode_error<Response>(B().u32(0xFFFFFFFF)),
       "invalid value: integer `4294967295`, expected variant index 0 <= i < 17"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(Decoding, HugeCountsFailWithoutAllocating) {
  // A list that claims 2^60 entries but holds one: the reservation stays small and the
  // decode fails when the data runs out.
  Bytes body = B().u32(8).u64(1ull << 60).str("n").str("/n").u32(0).u64(1).u32(0).none().none().str("").u8(0);
  EXPECT_EQ(decode_error<Response>(body), "io error: unexpected end of file");
  EXPECT_EQ(decode_error<Request>(B().u32(8).u64(~0ull)), "io error: unexpected end of file");
}

}  // namespace
}  // namespace orvexa::protocol
