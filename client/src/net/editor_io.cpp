// Loading a remote text file into an editor tab and saving the tab's text back over it,
// each on one stream of its own.

#include "framing/frame.hpp"
#include "net/remote_backend.hpp"
#include "net/remote_ops.hpp"
#include "net/rpc.hpp"
#include "quic/quic.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

// GCC 12 pairs Asio's aligned coroutine frame allocation with the frame's sized delete
// once it inlines a coroutine, and warns wrongly; both go through Asio's own allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace orvexa::net {

std::string too_large_to_edit_text(std::uint64_t size, std::uint64_t limit) {
  return fmt::format("File too large to edit ({}; the editor opens files up to {}). Download it instead.",
                     protocol::format_size(size), protocol::format_size(limit));
}

namespace {

using protocol::Request;
using protocol::Response;
using protocol::StreamChunk;

// Bytes a StreamChunk body needs besides its data: the data count and the eof flag.
constexpr std::size_t kChunkOverhead = 8 + 1;

// Hands out `prefix` first, then whatever the stream has.
class PrefixedReader final : public framing::ByteReader {
 public:
  // Neither the prefix bytes nor `rest` is owned, so both must outlive the reader.
  PrefixedReader(std::span<const std::uint8_t> prefix, framing::ByteReader& rest) : prefix_(prefix), rest_(rest) {}

  // One call never mixes the two sources: with 4 prefix bytes left and room for 10, it returns 4
  // and the next call goes to the stream. Callers must therefore accept short reads.
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override {
    if (!prefix_.empty()) {
      const std::size_t n = std::min(buf.size(), prefix_.size());
      std::memcpy(buf.data(), prefix_.data(), n);
      prefix_ = prefix_.subspan(n);
      co_return n;
    }
    auto reading = rest_.read_some(buf);
    auto got = co_await std::move(reading);
    co_return got;
  }

 private:
  std::span<const std::uint8_t> prefix_;
  framing::ByteReader& rest_;
};

Error more_than_asked(std::uint64_t limit) {
  return Error(fmt::format("the server sent more than the {} bytes asked for", limit));
}

// One chunk of a read whose text may still grow by `room` bytes. The frame's announced
// length is checked before its body is read, so a server cannot make us buffer more than
// we asked for.
asio::awaitable<Result<StreamChunk>> read_chunk_within(framing::ByteReader& stream, std::uint64_t room,
                                                       std::uint64_t limit) {
  // The four length bytes are read by hand because read_frame would go straight on to the body,
  // before the length could be compared with `room`.
  std::array<std::uint8_t, 4> header{};
  std::size_t got = 0;
  // read_some may deliver fewer bytes than asked for, so the header is gathered in a loop. A count
  // of 0 is the end of the stream, and it is an error even before the first byte: a load ends with
  // an eof chunk, not with the stream.
  while (got < header.size()) {
    auto reading = stream.read_some(std::span(header).subspan(got));
    auto n = co_await std::move(reading);
    if (!n.ok()) co_return framing::FrameError(framing::FrameError::Io{std::move(n).error()}).to_error();
    if (*n == 0) co_return framing::FrameError(framing::FrameError::UnexpectedEof{}).to_error();
    got += *n;
  }
  // The length is big-endian: the bytes 00 01 00 09 give 65536 + 9 = 65545.
  const std::uint64_t len = (std::uint64_t{header[0]} << 24) | (std::uint64_t{header[1]} << 16) |
                            (std::uint64_t{header[2]} << 8) | std::uint64_t{header[3]};
  // The first comparison keeps the unsigned subtraction from wrapping for a length below 9; such a
  // frame is left for read_frame to judge. With `room` 10, a length of 19 passes and 20 is
  // refused. `limit` serves only the message.
  if (len > kChunkOverhead && len - kChunkOverhead > room) co_return more_than_asked(limit);
  // The header is already consumed from the stream, yet read_frame expects a frame from its first
  // byte, so the header is replayed in front of the rest.
  PrefixedReader whole(header, stream);
  auto frame_read = framing::read_frame<StreamChunk>(whole);
  auto chunk = co_await std::move(frame_read);
  if (!chunk) co_return std::move(chunk).error().to_error();
  // Checked again on the decoded data, because the caller subtracts the size of its text from the
  // limit and a larger chunk would make that wrap.
  if (chunk->data.size() > room) co_return more_than_asked(limit);
  co_return std::move(*chunk);
}

struct LoadedText {
  std::string text;
  std::uint64_t total_size = 0;
};

// Fetches the whole text or fails: one request, one StreamMeta reply, then chunks until eof.
// `max_bytes` goes out with the request and is also enforced here, on the announced size and on
// each chunk.
asio::awaitable<Result<LoadedText>> load_text(ConnectionHandle conn, RemotePath path, std::uint64_t max_bytes) {
  auto opening = conn->open_stream();
  auto opened = co_await std::move(opening);
  if (!opened.ok()) co_return std::move(opened).error();
  // Dropped on every way out; a stream abandoned early is reset, so the server stops.
  std::shared_ptr<quic::Stream> stream = std::move(*opened);

  const auto request = Request{Request::StreamRead{std::move(path), 0, max_bytes}};
  auto writing = framing::write_frame(*stream, request);
  if (auto written = co_await std::move(writing); !written) co_return written.error().to_error();
  // The request is all this side sends, so its sending direction ends before the reply is read.
  auto finishing = stream->finish();
  if (auto finished = co_await std::move(finishing); !finished.ok()) co_return std::move(finished).error();

  auto meta_read = framing::read_frame<Response>(*stream);
  auto meta = co_await std::move(meta_read);
  if (!meta) co_return std::move(meta).error().to_error();
  const auto* announced = meta->get_if<Response::StreamMeta>();
  if (!announced) {
    // A refusal passes on the server's own message; another kind of reply is reported as
    // unexpected.
    if (auto* refused = meta->get_if<Response::Error>()) co_return Error(refused->message);
    co_return Error(unexpected_text(unexpected::STREAM_META, *meta));
  }
  const std::uint64_t total_size = announced->total_size;
  // Only a whole file may open: a cut text saved back would truncate the file.
  if (total_size > max_bytes) co_return Error(too_large_to_edit_text(total_size, max_bytes));

  std::string buffer;
  // The size check above bounds this reservation by `max_bytes`, whatever size the server
  // announces.
  buffer.reserve(static_cast<std::size_t>(total_size));
  for (;;) {
    // The room shrinks as the text grows: with a limit of 100 and 60 bytes held, the next chunk
    // may carry 40. At room 0 an empty chunk with eof still passes, so a text of exactly the limit
    // can end that way.
    auto chunk_read = read_chunk_within(*stream, max_bytes - buffer.size(), max_bytes);
    auto chunk = co_await std::move(chunk_read);
    if (!chunk.ok()) co_return std::move(chunk).error();
    buffer.append(reinterpret_cast<const char*>(chunk->data.data()), chunk->data.size());
    if (chunk->eof) break;
  }
  // Checked on the joined text, not per chunk, since a chunk boundary may split a multi-byte
  // character.
  if (!text::is_valid(buffer)) co_return Error(std::string(NOT_UTF8_TEXT));
  co_return LoadedText{std::move(buffer), total_size};
}

asio::awaitable<void> load_task(ConnectionHandle conn, TaskContext ctx, RemotePath path, std::uint64_t max_bytes) {
  // `path` is copied here, not moved, because the event sent afterwards names the file in both
  // outcomes.
  auto loading = load_text(std::move(conn), path, max_bytes);
  auto loaded = co_await std::move(loading);
  if (!loaded.ok()) {
    // A failed load travels in the same event as a loaded text, with the error in the text's place
    // and size 0.
    ctx.emit(BackendEvent::FileLoaded{Error(loaded.error().full()), std::move(path), 0});
    co_return;
  }
  ctx.emit(BackendEvent::FileLoaded{std::move(loaded->text), std::move(path), loaded->total_size});
}

// `text` is held by reference across every suspension, so the caller must keep it alive until this
// finishes; save_task does so in its own frame.
asio::awaitable<Result<std::uint64_t>> save_text(ConnectionHandle conn, RemotePath path, const std::string& text) {
  auto opening = conn->open_stream();
  auto opened = co_await std::move(opening);
  if (!opened.ok()) co_return std::move(opened).error();
  std::shared_ptr<quic::Stream> stream = std::move(*opened);

  // The request carries the text's full byte count. Unlike in load_text, the sending direction
  // stays open after it, because the chunks follow on the same stream.
  const auto request = Request{Request::StreamWrite{std::move(path), 0, true, std::uint64_t{text.size()}}};
  auto writing = framing::write_frame(*stream, request);
  if (auto written = co_await std::move(writing); !written) co_return written.error().to_error();

  // No text is sent until the server answers WriteReady, so a refusal arrives before any content
  // has left.
  auto ready_read = framing::read_frame<Response>(*stream);
  auto ready = co_await std::move(ready_read);
  if (!ready) co_return std::move(ready).error().to_error();
  if (!ready->is<Response::WriteReady>()) {
    if (auto* refused = ready->get_if<Response::Error>()) co_return Error(refused->message);
    co_return Error(unexpected_text(unexpected::WRITE, *ready));
  }

  // At least one chunk: an empty text is one empty chunk with eof.
  std::size_t offset = 0;
  StreamChunk chunk;
  // eof is set on the chunk that reaches the end of the text, so a text of exactly two full chunks
  // goes out as two, with no empty one after them.
  do {
    const std::size_t n = std::min(protocol::TRANSFER_CHUNK_SIZE, text.size() - offset);
    chunk.data.assign(text.begin() + static_cast<std::ptrdiff_t>(offset),
                      text.begin() + static_cast<std::ptrdiff_t>(offset + n));
    offset += n;
    chunk.eof = offset == text.size();
    auto sending = framing::write_frame(*stream, chunk);
    if (auto sent = co_await std::move(sending); !sent) co_return sent.error().to_error();
  } while (!chunk.eof);
  // Finished only after the eof chunk and before the wait for the server's closing reply.
  auto finishing = stream->finish();
  if (auto finished = co_await std::move(finishing); !finished.ok()) co_return std::move(finished).error();

  auto complete_read = framing::read_frame<Response>(*stream);
  auto complete = co_await std::move(complete_read);
  if (!complete) co_return std::move(complete).error().to_error();
  // The count handed back is the one the server reports as written, and it is what FileSaved
  // carries.
  if (auto* done = complete->get_if<Response::WriteComplete>()) co_return done->bytes_written;
  if (auto* refused = complete->get_if<Response::Error>()) co_return Error(refused->message);
  co_return Error(unexpected_text(unexpected::COMPLETION, *complete));
}

asio::awaitable<void> save_task(ConnectionHandle conn, TaskContext ctx, RemotePath path, std::string text) {
  auto saving = save_text(std::move(conn), path, text);
  auto saved = co_await std::move(saving);
  if (!saved.ok()) {
    // Unlike a failed load, a failed save is reported as a general Error event, recognisable by
    // its prefix and carrying no separate path.
    ctx.emit(BackendEvent::Error{fmt::format("{}{:#}", SAVE_FAILED_PREFIX, saved.error())});
    co_return;
  }
  ctx.emit(BackendEvent::FileSaved{std::move(path), *saved});
}

}  // namespace

void RemoteBackend::open_file_for_edit(RemotePath path, std::uint64_t max_bytes) {
  // The lambda moves its captures out, so it can be called only once. load_task takes them by
  // value, which keeps them in the coroutine's own frame after the lambda is gone.
  spawn_with_connection([path = std::move(path), max_bytes](ConnectionHandle conn, TaskContext ctx) mutable {
    return load_task(std::move(conn), std::move(ctx), std::move(path), max_bytes);
  });
}

void RemoteBackend::save_file_text(RemotePath path, std::string text) {
  spawn_with_connection([path = std::move(path), text = std::move(text)](ConnectionHandle conn, TaskContext ctx) mutable {
    return save_task(std::move(conn), std::move(ctx), std::move(path), std::move(text));
  });
}

}  // namespace orvexa::net
