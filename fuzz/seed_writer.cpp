// Writes a small starting corpus for the record and frame targets into <dir>/<target>/,
// encoded by the codec itself so the seeds always follow the current encoding.
//   fuzz_seed_writer <dir>

#include "framing/frame.hpp"
#include "protocol/codec.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace orvexa;
using namespace orvexa::protocol;
namespace fs = std::filesystem;

// An existing directory is fine, and a seed with the same number is overwritten, so a second run
// replaces files instead of adding to them.
void write_seed(const fs::path& dir, int n, std::span<const std::uint8_t> bytes) {
  fs::create_directories(dir);
  std::ofstream out(dir / ("seed-" + std::to_string(n)), std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Numbering starts at 0 for each call, so seed-3 is the fourth record of its list. The result of
// encode is dereferenced unchecked, which relies on the records listed below being encodable. That
// temporary lives until write_seed returns, so the span into it stays valid.
template <typename T>
void write_all(const fs::path& dir, const std::vector<T>& records) {
  int n = 0;
  for (const T& r : records) write_seed(dir, n++, *encode(r));
}

// The kind decides the optional parts: a symlink gets a target, and a directory gets its own MIME
// hint. `name` is copied, not moved, because the path and is_hidden initialisers still read it
// afterwards. entry(".hidden", EntryKind::Symlink) yields the path "/srv/.hidden", the target
// "/srv/target" and is_hidden true.
FileEntry entry(std::string name, EntryKind kind) {
  return FileEntry{.name = name,
                   .path = "/srv/" + name,
                   .kind = kind,
                   .size = 4096,
                   .permissions = 0755,
                   .modified_unix = 1'700'000'000,
                   .symlink_target = kind == EntryKind::Symlink ? std::optional<RemotePath>("/srv/target") : std::nullopt,
                   .mime_hint = kind == EntryKind::Directory ? "inode/directory" : "text/plain",
                   .is_hidden = name.starts_with('.')};
}

}  // namespace

int main(int argc, char** argv) {
  // Status 2 marks wrong usage; nothing has been written by then.
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  const fs::path root = argv[1];

  // Kept in a variable because the frame seeds at the end use the same replies. The values include
  // a non-ASCII path, an empty string, a negative time and sizes beyond 32 bits, such as 1ull <<
  // 40.
  const std::vector<Response> responses = {
      Response::LoginOk{"0.1.0", "box", "ana", "/home/ana", "/", {{"/", "ext4", "root"}, {"/mnt/ü", "vfat", ""}}},
      Response::EnrollOk{"-----BEGIN CERTIFICATE-----", "cert", "key", "box"},
      Response::AuthFailed{"invalid credentials", 30, 2},
      Response::DirListing{"/srv", "/srv", {entry("a.txt", EntryKind::File), entry("dir", EntryKind::Directory),
                                            entry(".hidden", EntryKind::Symlink), entry("dev", EntryKind::Other)}},
      Response::Stat{entry("x", EntryKind::File)},
      Response::Ok{},
      Response::OpSummary{3, 1 << 20},
      Response::SearchResults{{entry("hit.rs", EntryKind::File)}},
      Response::StreamMeta{1234, 0},
      Response::WriteReady{},
      Response::WriteComplete{1234},
      Response::WatchStarted{"/srv"},
      Response::Error{ErrorCode::PermissionDenied, "permission denied"},
      Response::Properties{FileProperties{.name = "p", .path = "/p", .parent = RemotePath("/"),
                                          .owner_uid = 0, .owner_name = "root", .created_unix = -1,
                                          .inode = 42, .disk_space = DiskSpaceInfo{100, 50, 40}}},
      Response::Checksum{"/f", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
      Response::DiskUsage{{1ull << 40, 1ull << 39, 1ull << 38}},
  };
  write_all(root / "response", responses);

  // FileRenamed appears twice, once with both paths and once with neither, so the corpus has both
  // forms of its optional fields.
  write_all(root / "watch_event", std::vector<WatchEvent>{
                                      WatchEvent::FileCreated{"/srv/new"},
                                      WatchEvent::FileModified{"/srv/a.txt"},
                                      WatchEvent::FileRemoved{"/srv/old"},
                                      WatchEvent::FileRenamed{RemotePath("/srv/a"), RemotePath("/srv/b")},
                                      WatchEvent::FileRenamed{std::nullopt, std::nullopt},
                                      WatchEvent::Rescan{"/srv"},
                                  });

  // The chunks cover no data, a few bytes, and 300 bytes, a count too large for a single byte.
  // Both values of the end flag occur.
  write_all(root / "stream_chunk", std::vector<StreamChunk>{
                                       StreamChunk{{}, true},
                                       StreamChunk{{'h', 'e', 'l', 'l', 'o'}, false},
                                       StreamChunk{std::vector<std::uint8_t>(300, 0xA5), true},
                                   });

  // Like the other record seeds, these are bare encodings without a length prefix, because
  // check_record hands its input straight to the decoder.
  write_all(root / "request", std::vector<Request>{
                                  Request::Login{"0.1.0", "ana", "pw"},
                                  Request::EnrollClient{"0.1.0", "ana", "pw", "laptop"},
                                  Request::ListDir{"/", true},
                                  Request::Copy{{"/a", "/b"}, "/c"},
                                  Request::Delete{{"/a"}, true},
                                  Request::Search{"/", "needle", 500},
                                  Request::StreamRead{"/f", 0, EDIT_READ_LIMIT},
                                  Request::StreamWrite{"/f", 0, true, 5},
                                  Request::Chmod{"/f", 0644, false},
                                  Request::Compress{{"/a"}, "/a.tar.gz"},
                                  Request::DiskUsage{"/"},
                              });

  // Frames: a piece-size byte, then one or more whole frames back to back.
  int n = 0;
  // The frame target reads the low seven bits plus one as the piece size and the top bit as the
  // kind of ending. So 0x00 delivers single bytes, 0x07 delivers 8 at a time, and 0xFF delivers
  // 128 at a time and ends with an error.
  for (std::uint8_t piece : {0x00, 0x07, 0xFF}) {
    std::vector<std::uint8_t> stream{piece};
    for (const Response& r : responses) {
      // Held in a variable so that both bytes() calls refer to one frame and give a matching begin
      // and end.
      auto frame = framing::encode_frame(r);
      stream.insert(stream.end(), frame->bytes().begin(), frame->bytes().end());
      // Tested after appending, so a seed ends on a whole frame and may run past 512 bytes. The
      // replies start from the first one each time, so the three seeds differ in their leading
      // byte alone.
      if (stream.size() > 512) break;
    }
    write_seed(root / "frame", n++, stream);
  }
  return 0;
}
