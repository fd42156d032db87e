/*
 * Moves length-prefixed frames between a byte stream and the server, with a second reply ready for
 * one that cannot be encoded. read_frame_into fills the caller's buffer and view_chunk splits it
 * in place, so a view lasts only until that buffer is refilled or resized.
 */
#include "frame_io.hpp"

#include "text/utf8.hpp"

#include <fmt/format.h>

namespace orvexa::test_server {
namespace {

// Loops because one read may deliver less than asked. The end of the stream is an error here,
// since a frame has already begun.
asio::awaitable<Status> read_exact(framing::ByteReader& in, std::span<std::uint8_t> buf) {
  std::size_t got = 0;
  while (got < buf.size()) {
    auto n = co_await in.read_some(buf.subspan(got));
    if (!n) co_return std::move(n).error();
    if (*n == 0) co_return Error("unexpected eof");
    got += *n;
  }
  co_return ok_status();
}

}  // namespace

asio::awaitable<Status> send_reply(framing::ByteWriter& out, const protocol::Response& reply) {
  using protocol::Response;
  const Response::Error* error = reply.get_if<Response::Error>();
  if (error && !text::is_valid(error->message)) {
    Response as_text{Response::Error{error->code, text::to_lossy(error->message)}};
    Status sent = co_await send_record(out, as_text);
    co_return sent;
  }
  framing::FrameStatus sent = co_await framing::write_frame(out, reply);
  // Only an encoding failure is answered again; a broken stream could not carry the second reply
  // either.
  if (!sent && sent.error().is<framing::FrameError::Codec>()) {
    Response unsendable{Response::Error{protocol::ErrorCode::InvalidPath,
                                        fmt::format("cannot answer: {}", sent.error().cause()->message())}};
    sent = co_await framing::write_frame(out, unsendable);
  }
  Status status = std::move(sent);
  co_return status;
}

asio::awaitable<Result<bool>> read_frame_into(framing::ByteReader& in, std::vector<std::uint8_t>& body) {
  std::uint8_t len[4];
  auto first = co_await in.read_some(std::span(len, 4));
  if (!first) co_return std::move(first).error();
  if (*first == 0) co_return false;
  if (*first < 4) {
    if (auto st = co_await read_exact(in, std::span(len + *first, 4 - *first)); !st) co_return std::move(st).error();
  }
  // Big-endian: 00 01 00 02 gives 65538.
  std::size_t n = (std::size_t{len[0]} << 24) | (std::size_t{len[1]} << 16) | (std::size_t{len[2]} << 8) | len[3];
  // Tested before the resize, so a peer's length cannot demand unlimited memory.
  if (n > framing::MAX_FRAME_LEN) {
    co_return Error(fmt::format("frame too large: {} bytes (max {})", n, framing::MAX_FRAME_LEN));
  }
  body.resize(n);
  if (auto st = co_await read_exact(in, body); !st) co_return std::move(st).error();
  co_return true;
}

Result<ChunkView> view_chunk(std::span<const std::uint8_t> body) {
  // Eight count bytes and the end flag make 9; this also keeps the subtraction below from
  // wrapping.
  if (body.size() < 9) return Error("stream chunk too short");
  std::uint64_t count = 0;
  // Little-endian, unlike the frame length, so the highest byte comes first.
  for (int i = 7; i >= 0; --i) count = (count << 8) | body[static_cast<std::size_t>(i)];
  if (count > body.size() - 9) return Error("stream chunk shorter than its data count");
  std::uint8_t eof = body[8 + count];
  if (eof > 1) return Error(fmt::format("invalid u8 while decoding bool, expected 0 or 1, found {}", eof));
  return ChunkView{body.subspan(8, count), eof == 1};
}

}  // namespace orvexa::test_server
