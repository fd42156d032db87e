#pragma once
// Frames as the server's stream handlers need them: records out, and raw chunk frames in
// and out of buffers that are reused, so file data is never copied more than once.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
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

// Reads one frame body into `body` (resized to fit, so a stream of chunks reuses one
// buffer). False when the peer finished its side cleanly before the first byte of a frame.
asio::awaitable<Result<bool>> read_frame_into(framing::ByteReader& in, std::vector<std::uint8_t>& body);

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
  // Not zero-filled: the file is read into it before any of it is sent.
  explicit ChunkFrame(std::size_t capacity)
      : capacity_(capacity), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kHeader + capacity + 1)) {}
  std::span<std::uint8_t> data() { return {buffer_.get() + kHeader, capacity_}; }
  // The whole frame for the first `n` bytes of data().
  std::span<const std::uint8_t> seal(std::size_t n, bool eof);

 private:
  static constexpr std::size_t kHeader = 4 + 8;  // frame length, data count
  std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace orvexa::test_server
