#pragma once
// Internal to the QUIC module: the send side of a stream, the bytes written but not yet
// acknowledged by the peer.

#include "quic/detail/block_pool.hpp"

#include <ngtcp2/ngtcp2.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

namespace orvexa::quic::detail {

// Bytes in order, each run either copied into blocks of a BlockPool or lent by the writer
// (a span of a buffer it shares with us). Nothing moves once pushed, so ngtcp2 may keep
// pointing at sent bytes until they are acknowledged; a lent buffer is let go as soon as
// the last of its bytes is.
class SendBuffer {
 public:
  static constexpr std::size_t kBlock = BlockPool::kBlock;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Copies n bytes in.
  void push(const std::uint8_t* p, std::size_t n);
  // Takes n bytes at p by reference; `owner` keeps them alive until they are dropped.
  void push_shared(std::shared_ptr<const void> owner, const std::uint8_t* p, std::size_t n);
  // Drops the first n bytes (acknowledged).
  void drop(std::size_t n);
  // Drops every byte after the first `keep` (never sent).
  void truncate(std::size_t keep);
  void clear() { drop(size_); }

  // Describes bytes [from, size()) as at most `max` vectors; returns how many, and the
  // byte count in *bytes.
  std::size_t vecs(std::size_t from, ngtcp2_vec* out, std::size_t max, std::size_t* bytes) const;

 private:
  using Block = BlockPool::Block;
  // One run of bytes: a block of ours (`block` set, `size` bytes filled) or a lent span.
  struct Run {
    std::uint64_t start;  // position of data[0] since the buffer was made
    const std::uint8_t* data;
    std::size_t size;
    Block block;
    std::shared_ptr<const void> owner;
  };

  // The run holding position `pos` (head_ <= pos < head_ + size_).
  std::size_t run_at(std::uint64_t pos) const;
  void release(Run& run);

  std::deque<Run> runs_;
  BlockPool pool_;
  std::uint64_t head_ = 0;  // position of the first byte held
  std::size_t size_ = 0;
};

}  // namespace orvexa::quic::detail
