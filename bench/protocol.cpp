// Record encoding and framing speed.
//   decode/encode a 100,000-entry listing (goal: decode under 15 ms)
//   encode and frame a 512 KiB chunk beside a plain memcpy of the same bytes (goal: at
//   least half the memcpy speed)

#include "framing/frame.hpp"
#include "protocol/codec.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

namespace {

using namespace orvexa;
using namespace orvexa::protocol;

// Measures the codec and the framing layer on two payloads: a listing of many varied records and
// one chunk of random bytes. The listing is encoded and decoded as a bare body. The chunk is
// copied with memcpy, encoded into a frame, and sent through write_frame into a sink, so its three
// figures can be set side by side. Both payloads come from generators with fixed seeds, which
// keeps the input the same from run to run. Throughput counts the encoded size for listings and
// the data size alone for chunks.
Response make_listing(std::size_t count) {
  static const char* kStems[] = {"IMG_20230814_", "report-Q", "main", "notes", "config", "backup-", "Cargo",
                                 "video_", "index", "thesis draft "};
  static const char* kExts[] = {".jpg", ".pdf", ".rs", ".md", ".yaml", ".tar.gz", ".lock", ".mp4", ".html", ""};
  static const char* kMimes[] = {"image/jpg", "application/pdf", "text/rs", "text/md", "text/yaml",
                                 "application/gz", "application/octet-stream", "video/mp4", "text/html",
                                 "inode/directory"};
  std::mt19937_64 rng(42);
  Response::DirListing listing{"/home/ana/projects/orvexa/assets", "/home/ana/projects/orvexa/assets", {}};
  listing.entries.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // One index picks stem, extension and MIME type together, so the three tables must keep ten
    // entries each in matching order. The last one, k = 9, is the directory.
    std::size_t k = rng() % 10;
    // The number keeps names unique and six digits wide: the 100,000 rows run from 100000 to
    // 199999.
    std::string name = std::string(kStems[k]) + std::to_string(100000 + i) + kExts[k];
    FileEntry e;
    // The path has to be built before the next line moves name away.
    e.path = RemotePath(listing.path.str() + "/" + name);
    e.name = std::move(name);
    // The directory case wins: row 97 is a symlink unless its k is 9.
    e.kind = k == 9 ? EntryKind::Directory : (i % 97 == 0 ? EntryKind::Symlink : EntryKind::File);
    e.size = rng() % (64ull << 20);
    e.permissions = k == 9 ? 0755 : 0644;
    e.modified_unix = 1'600'000'000 + static_cast<std::int64_t>(rng() % 100'000'000);
    if (e.kind == EntryKind::Symlink) e.symlink_target = RemotePath("/srv/shared/" + e.name);
    e.mime_hint = kMimes[k];
    e.is_hidden = i % 50 == 0;
    listing.entries.push_back(std::move(e));
  }
  return listing;
}

void BM_DecodeDirListing(benchmark::State& state) {
  auto bytes = *encode(make_listing(100'000));
  for (auto _ : state) {
    auto r = decode<Response>(bytes);
    benchmark::DoNotOptimize(r);
    state.PauseTiming();  // freeing the listing is not part of decoding it
    { auto gone = std::move(r); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["body_MiB"] = static_cast<double>(bytes.size()) / (1 << 20);
}
BENCHMARK(BM_DecodeDirListing)->Unit(benchmark::kMillisecond);

void BM_EncodeDirListing(benchmark::State& state) {
  Response listing = make_listing(100'000);
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = encode(listing);
    size = bytes->size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_EncodeDirListing)->Unit(benchmark::kMillisecond);

StreamChunk make_chunk() {
  StreamChunk chunk{std::vector<std::uint8_t>(TRANSFER_CHUNK_SIZE), false};
  std::mt19937 rng(7);
  for (auto& b : chunk.data) b = static_cast<std::uint8_t>(rng());
  return chunk;
}

// The baseline: copying the chunk's bytes into a buffer that already exists.
void BM_MemcpyChunk(benchmark::State& state) {
  StreamChunk chunk = make_chunk();
  std::vector<std::uint8_t> out(chunk.data.size() + 13);
  for (auto _ : state) {
    // The copy starts at offset 12, so of the 13 extra bytes in out twelve lie before the data and
    // one after it.
    std::memcpy(out.data() + 12, chunk.data.data(), chunk.data.size());
    benchmark::DoNotOptimize(out.data());
    // Makes the compiler treat memory as read here, so it cannot drop a copy that nothing else
    // looks at.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.data.size()));
}
BENCHMARK(BM_MemcpyChunk);

// Encoding the chunk into a new frame buffer: length prefix, count, data, eof byte.
void BM_EncodeFrameChunk(benchmark::State& state) {
  StreamChunk chunk = make_chunk();
  for (auto _ : state) {
    auto frame = framing::encode_frame(chunk);
    benchmark::DoNotOptimize(frame->data.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.data.size()));
}
BENCHMARK(BM_EncodeFrameChunk);

// The whole write_frame coroutine into a writer that takes the bytes and drops them.
class SinkWriter final : public framing::ByteWriter {
 public:
  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) override {
    benchmark::DoNotOptimize(data.data());
    co_return ok_status();
  }
};

void BM_WriteFrameChunk(benchmark::State& state) {
  StreamChunk chunk = make_chunk();
  SinkWriter sink;
  asio::io_context io;
  for (auto _ : state) {
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { benchmark::DoNotOptimize(co_await framing::write_frame(sink, chunk)); },
        asio::detached);
    // co_spawn has only queued the coroutine; poll runs what is ready on this thread without
    // blocking.
    io.poll();
    // An io_context that ran out of work counts as stopped, and without restart the next poll
    // would run nothing.
    io.restart();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * chunk.data.size()));
}
BENCHMARK(BM_WriteFrameChunk);

}  // namespace

BENCHMARK_MAIN();
