#pragma once
// Internal to the QUIC module: the receive buffer of a stream (its send side is a
// SendBuffer).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace orvexa::quic::detail {

// Bytes in 64 KiB blocks. Emptied blocks are kept for reuse (up to kSpareBlocks): a stream
// that moves a file would otherwise allocate, fault in and free every block it passes
// through.
class ByteQueue {
 public:
  static constexpr std::size_t kBlock = 65'536;
  static constexpr std::size_t kSpareBlocks = 16;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push(const std::uint8_t* p, std::size_t n);
  // Copies up to n bytes out and drops them.
  std::size_t pop(std::uint8_t* dst, std::size_t n);
  void drop(std::size_t n);
  void clear() { drop(size_); }

 private:
  using Block = std::unique_ptr<std::uint8_t[]>;
  Block take_block();
  void keep_block(Block block);

  std::deque<Block> blocks_;
  std::vector<Block> spare_;
  std::size_t head_ = 0;  // offset of the first byte in blocks_.front()
  std::size_t size_ = 0;
};

}  // namespace orvexa::quic::detail
