#pragma once
// Frames as the server's stream handlers need them: records out, and raw frame bodies in
// a buffer that is reused, so file data is never copied more than once on either path.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
#include "framing/frame.hpp"
#include "protocol/codec.hpp"

#include <asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvexa::test_server {

// Encodes one record and writes it as one frame.
template <protocol::WireRecord T>
asio::awaitable<Status> send_record(framing::ByteWriter& out, const T& record) {
  auto len = protocol::encoded_len(record);
  if (!len) co_return std::move(len).error();
  if (*len > framing::MAX_FRAME_LEN) co_return Error("frame too large");
  std::vector<std::uint8_t> frame(4 + *len);
  auto n = static_cast<std::uint32_t>(*len);
  frame[0] = static_cast<std::uint8_t>(n >> 24);
  frame[1] = static_cast<std::uint8_t>(n >> 16);
  frame[2] = static_cast<std::uint8_t>(n >> 8);
  frame[3] = static_cast<std::uint8_t>(n);
  protocol::encode_into(record, std::span(frame).subspan(4));
  co_return co_await out.write_all(frame);
}

// Reads one frame body into `body` (resized to fit). Nothing when the peer finished its
// side cleanly before the first byte of a frame.
asio::awaitable<Result<bool>> read_frame_body(framing::ByteReader& in, std::vector<std::uint8_t>& body);

// A StreamChunk frame body seen in place: its data points into the body.
struct ChunkView {
  std::span<const std::uint8_t> data;
  bool eof = false;
};
Result<ChunkView> view_chunk(std::span<const std::uint8_t> body);

// Room for one StreamChunk frame of up to `capacity` data bytes; the data is read straight
// into data() and the frame is written as it stands.
class ChunkFrame {
 public:
  explicit ChunkFrame(std::size_t capacity) : buffer_(kHeader + capacity + 1) {}
  std::span<std::uint8_t> data() { return std::span(buffer_).subspan(kHeader, buffer_.size() - kHeader - 1); }
  // The whole frame for the first `n` bytes of data().
  std::span<const std::uint8_t> seal(std::size_t n, bool eof);

 private:
  static constexpr std::size_t kHeader = 4 + 8;  // frame length, data count
  std::vector<std::uint8_t> buffer_;
};

}  // namespace orvexa::test_server
