#include "framing/chunk_frame.hpp"

namespace orvexa::framing {

namespace {
std::size_t frame_bytes(std::size_t capacity) { return 4 + 8 + capacity + 1; }
}  // namespace

// Not zero-filled: the data is read into it before any of it is sent.
ChunkFrame::ChunkFrame(std::size_t capacity)
    : capacity_(capacity), bytes_(std::make_unique_for_overwrite<std::uint8_t[]>(frame_bytes(capacity))) {}

std::span<const std::uint8_t> ChunkFrame::seal(std::size_t n, bool eof) {
  const std::uint64_t body = 8 + n + 1;
  for (std::size_t i = 0; i < 4; ++i) bytes_[i] = static_cast<std::uint8_t>(body >> (24 - 8 * i));
  for (std::size_t i = 0; i < 8; ++i) bytes_[4 + i] = static_cast<std::uint8_t>(std::uint64_t{n} >> (8 * i));
  bytes_[kHeader + n] = eof ? 1 : 0;
  return {bytes_.get(), kHeader + n + 1};
}

ChunkFrame ChunkFramePool::take() {
  std::unique_ptr<std::uint8_t[]> buffer;
  {
    std::lock_guard lock(shelf_->mutex);
    if (!shelf_->free.empty()) {
      buffer = std::move(shelf_->free.back());
      shelf_->free.pop_back();
    }
  }
  if (!buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(frame_bytes(capacity_));
  // The last holder puts the buffer back on the shelf (which outlives the pool if need be).
  auto put_back = [shelf = shelf_](std::uint8_t* p) {
    std::unique_ptr<std::uint8_t[]> back(p);
    std::lock_guard lock(shelf->mutex);
    shelf->free.push_back(std::move(back));
  };
  std::shared_ptr<std::uint8_t[]> shared(buffer.release(), std::move(put_back));
  return ChunkFrame(capacity_, std::move(shared));
}

}  // namespace orvexa::framing
