#pragma once
// StreamChunk frames for the file streams, built and read in place so file data is copied
// only where the transport takes or hands over its bytes. The wire form is exactly what
// framing::write_frame and framing::read_frame produce and accept.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
#include "framing/chunk_frame.hpp"
#include "framing/frame.hpp"

#include <asio/awaitable.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace orvexa::net {

using framing::ChunkFrame;
using framing::ChunkFramePool;

// One chunk as read: its data points into the ChunkBuffer it was read into.
struct ChunkView {
  std::span<const std::uint8_t> data;
  bool eof = false;
};

// A frame body buffer reused from chunk to chunk. It grows as bytes arrive, never on the
// strength of an announced length alone.
class ChunkBuffer {
 public:
  std::span<std::uint8_t> room(std::size_t n);  // at least n bytes, keeping the first `size`
  std::uint8_t* data() { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
  std::size_t capacity_ = 0;
};

// Reads one StreamChunk frame into `buffer`. Fails with the FrameError framing::read_frame
// would give for the same bytes.
asio::awaitable<framing::FrameResult<ChunkView>> read_chunk(framing::ByteReader& reader, ChunkBuffer& buffer);

}  // namespace orvexa::net
