#pragma once
// Frames as the server's stream handlers need them: records out, and raw chunk frames in
// and out of buffers that are reused, so file data is never copied more than once.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
#include "framing/chunk_frame.hpp"
#include "framing/frame.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace orvexa::test_server {

// Writes one record as one frame.
template <protocol::WireRecord T>
asio::awaitable<Status> send_record(framing::ByteWriter& out, const T& record) {
  framing::FrameStatus sent = co_await framing::write_frame(out, record);
  Status status = std::move(sent);
  co_return status;
}

// Writes one reply. An error's message names items as text (bytes that are not UTF-8
// become U+FFFD), and a reply that cannot be encoded (a path from the disk that is not
// UTF-8) becomes an error reply saying so, where the stream would otherwise be dropped.
asio::awaitable<Status> send_reply(framing::ByteWriter& out, const protocol::Response& reply);

// Reads one frame body into `body` (resized to fit, so a stream of chunks reuses one
// buffer). False when the peer finished its side cleanly before the first byte of a frame.
asio::awaitable<Result<bool>> read_frame_into(framing::ByteReader& in, std::vector<std::uint8_t>& body);

// A StreamChunk frame body seen in place: its data points into the body.
struct ChunkView {
  std::span<const std::uint8_t> data;
  bool eof = false;
};
Result<ChunkView> view_chunk(std::span<const std::uint8_t> body);

using framing::ChunkFrame;
using framing::ChunkFramePool;

}  // namespace orvexa::test_server
