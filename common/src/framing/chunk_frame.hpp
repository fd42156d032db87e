#pragma once
// StreamChunk frames built in place: the file data is read straight into the frame, and the
// whole frame is handed to the stream as it stands. The wire form is exactly what
// write_frame produces for a StreamChunk record.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace orvexa::framing {

// Room for one StreamChunk frame of up to `capacity` data bytes.
class ChunkFrame {
 public:
  explicit ChunkFrame(std::size_t capacity);
  std::span<std::uint8_t> data() { return {bytes_.get() + kHeader, capacity_}; }
  // The whole frame for the first `n` bytes of data().
  std::span<const std::uint8_t> seal(std::size_t n, bool eof);
  // The frame's buffer, for ByteWriter::write_shared: the writer may keep pointing into it
  // after the write, so a frame once shared is never filled again (take a new one).
  std::shared_ptr<const void> share() const { return bytes_; }

 private:
  friend class ChunkFramePool;
  static constexpr std::size_t kHeader = 4 + 8;  // frame length, data count
  ChunkFrame(std::size_t capacity, std::shared_ptr<std::uint8_t[]> bytes) : capacity_(capacity), bytes_(std::move(bytes)) {}
  std::size_t capacity_;
  std::shared_ptr<std::uint8_t[]> bytes_;
};

// Frames whose buffers come back once nobody holds them any more (a stream lets go of a
// frame when the peer has acknowledged it), so a transfer reuses the few buffers it has in
// flight instead of allocating and faulting in a new one per chunk. Used by one task; the
// buffers may come back on any thread.
class ChunkFramePool {
 public:
  explicit ChunkFramePool(std::size_t capacity) : capacity_(capacity) {}
  // A frame on a buffer that came back, or on a new one when all are still held.
  ChunkFrame take();

 private:
  struct Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<std::uint8_t[]>> free;
  };
  std::size_t capacity_;
  std::shared_ptr<Shelf> shelf_ = std::make_shared<Shelf>();
};

}  // namespace orvexa::framing
