// Editor loading and saving against a scripted QUIC peer: how a save cuts the text into
// chunks, and how a load refuses a server that sends more than it was asked for.

#include "framing/frame.hpp"
#include "net/remote_backend.hpp"
#include "signed_in_backend.hpp"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

namespace orvexa::net {
namespace {

using protocol::Request;
using protocol::Response;
using protocol::StreamChunk;

// Waits for a single event from the backend. If none arrives it returns an Error event, so the
// caller's get_if yields null and the test fails cleanly instead of calling front() on an empty
// list.
struct SignedIn : testing::SignedInBackend {
  using SignedInBackend::SignedInBackend;
  BackendEvent next() {
    auto events = testing::collect_events(*backend, *repaint, 1);
    if (events.empty()) return BackendEvent::Error{"<no event>"};
    return std::move(events.front());
  }
};

// What the server saw of the latest save. The handler writes it and the test body reads it, so
// both take the mutex; the shared_ptr keeps it alive for as long as the handler holds a copy.
struct SeenSave {
  std::mutex mutex;
  std::optional<std::uint64_t> total_size;
  std::vector<std::pair<std::size_t, bool>> chunks;  // data size, eof
  bool finished_after_last = false;
};

TEST(EditorSave, CutsTheTextIntoChunksOfAtMost512KiBTheLastWithEof) {
  auto seen = std::make_shared<SeenSave>();
  testing::LoopbackServer server([seen](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
    auto request_read = framing::read_frame<Request>(*stream);
    auto request = co_await std::move(request_read);
    if (!request) co_return;
    {
      std::lock_guard lock(seen->mutex);
      // One server answers every case, so each request first drops the chunks recorded for the one
      // before.
      seen->chunks.clear();
      if (auto* write = request->get_if<Request::StreamWrite>()) seen->total_size = write->total_size;
    }
    const Response ready{Response::WriteReady{}};
    auto sending = framing::write_frame(*stream, ready);
    (void)co_await std::move(sending);
    // Counted from the data that arrived and sent back in WriteComplete, so the client's reported
    // size can be held against what was received.
    std::uint64_t total = 0;
    for (;;) {
      auto chunk_read = framing::read_frame<StreamChunk>(*stream);
      auto chunk = co_await std::move(chunk_read);
      if (!chunk) co_return;
      total += chunk->data.size();
      // Taken after the co_await and released at the end of the round, so the mutex is never held
      // while the coroutine is suspended.
      std::lock_guard lock(seen->mutex);
      seen->chunks.emplace_back(chunk->data.size(), chunk->eof);
      if (chunk->eof) break;
    }
    // A read of 0 bytes without an error means the client has ended its side of the stream. This
    // is recorded before WriteComplete goes out, so a client that waits for that answer cannot
    // report the save before the flag is set.
    std::array<std::uint8_t, 1> probe{};
    auto end_read = stream->read_some(probe);
    auto end = co_await std::move(end_read);
    {
      std::lock_guard lock(seen->mutex);
      seen->finished_after_last = end.ok() && *end == 0;
    }
    const Response complete{Response::WriteComplete{total}};
    auto completing = framing::write_frame(*stream, complete);
    (void)co_await std::move(completing);
    auto finishing = stream->finish();
    (void)co_await std::move(finishing);
  });
  SignedIn c(server);

  constexpr std::size_t kChunk = protocol::TRANSFER_CHUNK_SIZE;
  // The sizes sit on the chunk borders. An empty text still needs one empty chunk to carry eof,
  // and two full chunks mark the second one as the last, with no empty chunk after it.
  struct Case {
    std::size_t size;
    std::vector<std::pair<std::size_t, bool>> chunks;
  } cases[] = {
      {0, {{0, true}}},
      {1, {{1, true}}},
      {kChunk, {{kChunk, true}}},
      {kChunk + 1, {{kChunk, false}, {1, true}}},
      {2 * kChunk, {{kChunk, false}, {kChunk, true}}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.size);
    c.backend->save_file_text("/f.txt", std::string(cs.size, 'a'));
    auto event = c.next();
    auto* saved = event.get_if<BackendEvent::FileSaved>();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->bytes_written, cs.size);
    // Lives until the end of this round only; held longer, it would block the handler of the next
    // save.
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->total_size, std::optional<std::uint64_t>(cs.size));
    EXPECT_EQ(seen->chunks, cs.chunks);
    EXPECT_TRUE(seen->finished_after_last);
  }
}

// What a misbehaving server sends after StreamMeta{10} for a read limited to 16 bytes.
enum class Flood { OneBigChunk, ChunksAddingUp, HugeFrameAnnounced };

// The three floods break the limit in different ways: in a single chunk, in the sum of chunks and
// in a frame's announced length. All must end in the same error.
TEST(EditorLoad, StopsReadingWhenTheServerSendsMoreThanTheLimit) {
  for (Flood flood : {Flood::OneBigChunk, Flood::ChunksAddingUp, Flood::HugeFrameAnnounced}) {
    SCOPED_TRACE(static_cast<int>(flood));
    // The handler stores the requested limit here before it sends any reply, so it is set by the
    // time an error caused by those replies reaches the test.
    auto asked = std::make_shared<std::optional<std::uint64_t>>();
    testing::LoopbackServer server([flood, asked](std::shared_ptr<quic::Stream> stream) -> asio::awaitable<void> {
      auto request_read = framing::read_frame<Request>(*stream);
      auto request = co_await std::move(request_read);
      if (!request) co_return;
      if (auto* read = request->get_if<Request::StreamRead>()) *asked = read->limit;
      const Response meta{Response::StreamMeta{10, 0}};
      auto sending = framing::write_frame(*stream, meta);
      (void)co_await std::move(sending);
      if (flood == Flood::HugeFrameAnnounced) {
        // 60 MiB announced, never sent: the client must not wait for it.
        const std::array<std::uint8_t, 4> header{0x03, 0xC0, 0x00, 0x00};
        auto writing = stream->write_all(header);
        (void)co_await std::move(writing);
      } else {
        // With a limit of 16, a chunk of 17 is too much by itself. Chunks of 10 each fit, but the
        // second brings the sum to 20, so a check of single chunks would miss it. Neither chunk
        // carries eof.
        const StreamChunk chunk{std::vector<std::uint8_t>(flood == Flood::OneBigChunk ? 17 : 10, 'x'), false};
        for (int i = 0; i < 2; ++i) {
          auto writing = framing::write_frame(*stream, chunk);
          (void)co_await std::move(writing);
        }
      }
      // A client that read on would now see the stream end, with another text.
      auto finishing = stream->finish();
      (void)co_await std::move(finishing);
    });
    SignedIn c(server);
    c.backend->open_file_for_edit("/f.txt", 16);
    auto event = c.next();
    auto* loaded = event.get_if<BackendEvent::FileLoaded>();
    ASSERT_NE(loaded, nullptr);
    ASSERT_FALSE(loaded->result.ok());
    EXPECT_EQ(loaded->result.error().full(), "the server sent more than the 16 bytes asked for");
    // A refused load reports size 0, not the 10 that StreamMeta announced.
    EXPECT_EQ(loaded->file_size, 0u);
    EXPECT_EQ(*asked, std::optional<std::uint64_t>(16));
  }
}

}  // namespace
}  // namespace orvexa::net
