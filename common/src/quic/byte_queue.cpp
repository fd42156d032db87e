#include "quic/detail/byte_queue.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::quic::detail {

void ByteQueue::push(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    std::size_t end = head_ + size_;
    if (end == blocks_.size() * kBlock) {
      blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique<std::uint8_t[]>(kBlock));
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
    spare_ = std::move(blocks_.front());
    blocks_.pop_front();
    head_ -= kBlock;
  }
  if (size_ == 0 && !blocks_.empty()) {
    // Keep one block for the next push.
    head_ = 0;
    while (blocks_.size() > 1) blocks_.pop_back();
  }
}

std::size_t ByteQueue::vecs(std::size_t from, ngtcp2_vec* out, std::size_t max, std::size_t* bytes) const {
  std::size_t n = 0;
  *bytes = 0;
  std::size_t pos = from;
  while (pos < size_ && n < max) {
    std::size_t abs = head_ + pos;
    std::size_t off = abs % kBlock;
    std::size_t take = std::min(size_ - pos, kBlock - off);
    out[n].base = blocks_[abs / kBlock].get() + off;
    out[n].len = take;
    ++n;
    pos += take;
    *bytes += take;
  }
  return n;
}

}  // namespace orvexa::quic::detail
