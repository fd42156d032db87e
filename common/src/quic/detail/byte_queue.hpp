#pragma once
// Internal to the QUIC module: the receive buffer of a stream (its send side is a
// SendBuffer).

#include "quic/detail/block_pool.hpp"

#include <cstddef>
#include <cstdint>
#include <deque>

namespace orvexa::quic::detail {

// Bytes in blocks of a BlockPool.
class ByteQueue {
 public:
  static constexpr std::size_t kBlock = BlockPool::kBlock;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push(const std::uint8_t* p, std::size_t n);
  // Copies up to n bytes out and drops them.
  std::size_t pop(std::uint8_t* dst, std::size_t n);
  void drop(std::size_t n);
  void clear() { drop(size_); }

 private:
  std::deque<BlockPool::Block> blocks_;
  BlockPool pool_;
  std::size_t head_ = 0;  // offset of the first byte in blocks_.front()
  std::size_t size_ = 0;
};

}  // namespace orvexa::quic::detail
