/*
 * Holds a first-in, first-out run of bytes in blocks of kBlock bytes borrowed from a pool. head_
 * is the read offset in the front block and size_ the bytes held, so head_ + size_ is where push
 * writes; pop copies out and leaves it to drop to move head_ and hand emptied blocks back.
 */
#include "quic/detail/byte_queue.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::quic::detail {

void ByteQueue::push(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    std::size_t end = head_ + size_;
    // No room is left behind the last byte, as when two blocks have head_ 10 and size_ 2 * kBlock
    // - 10.
    if (end == blocks_.size() * kBlock) {
      blocks_.push_back(pool_.take());
    }
    std::size_t off = end % kBlock;
    std::size_t take = std::min(n, kBlock - off);
    std::memcpy(blocks_.back().get() + off, p, take);
    p += take;
    n -= take;
    size_ += take;
  }
}

std::size_t ByteQueue::pop(std::uint8_t* dst, std::size_t n) {
  n = std::min(n, size_);
  std::size_t done = 0;
  while (done < n) {
    std::size_t take = std::min(n - done, kBlock - head_);
    std::memcpy(dst + done, blocks_.front().get() + head_, take);
    done += take;
    drop(take);
  }
  return n;
}

void ByteQueue::drop(std::size_t n) {
  n = std::min(n, size_);
  head_ += n;
  size_ -= n;
  while (head_ >= kBlock) {
    pool_.keep(std::move(blocks_.front()));
    blocks_.pop_front();
    head_ -= kBlock;
  }
  if (size_ == 0 && !blocks_.empty()) {
    // The next push starts at the front of the first block again.
    head_ = 0;
    while (blocks_.size() > 1) {
      pool_.keep(std::move(blocks_.back()));
      blocks_.pop_back();
    }
  }
}

}  // namespace orvexa::quic::detail
