/*
 * Holds a stream's outgoing bytes as consecutive runs addressed by absolute position, with head_
 * marking the first byte still held. Small writes are copied into pool blocks, shared ones only
 * referenced while their owner is kept. Data leaves at the front through drop or at the back
 * through truncate, and vecs exposes a range without copying.
 */
#include "quic/detail/send_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace orvexa::quic::detail {

void SendBuffer::push(const std::uint8_t* p, std::size_t n) {
  while (n > 0) {
    if (runs_.empty() || !runs_.back().block || runs_.back().size == kBlock) {
      Block block = pool_.take();
      const std::uint8_t* data = block.get();
      runs_.push_back(Run{head_ + size_, data, 0, std::move(block), nullptr});
    }
    Run& run = runs_.back();
    std::size_t take = std::min(n, kBlock - run.size);
    std::memcpy(run.block.get() + run.size, p, take);
    run.size += take;
    size_ += take;
    p += take;
    n -= take;
  }
}

void SendBuffer::push_shared(std::shared_ptr<const void> owner, const std::uint8_t* p, std::size_t n) {
  if (n == 0) return;
  runs_.push_back(Run{head_ + size_, p, n, nullptr, std::move(owner)});
  size_ += n;
}

void SendBuffer::drop(std::size_t n) {
  n = std::min(n, size_);
  head_ += n;
  size_ -= n;
  // A partly dropped run stays whole: after drop(30) on a run of 100 bytes at 0, vecs(0) starts 30
  // bytes into it.
  while (!runs_.empty() && runs_.front().start + runs_.front().size <= head_) {
    release(runs_.front());
    runs_.pop_front();
  }
}

void SendBuffer::truncate(std::size_t keep) {
  if (keep >= size_) return;
  const std::uint64_t end = head_ + keep;
  while (!runs_.empty() && runs_.back().start >= end) {
    release(runs_.back());
    runs_.pop_back();
  }
  // The last run now starts before end, so the subtraction cannot wrap. With head_ 20 and keep 60,
  // end is 80 and a run 0..100 shrinks to 80.
  if (!runs_.empty()) runs_.back().size = std::min<std::size_t>(runs_.back().size, end - runs_.back().start);
  size_ = keep;
}

void SendBuffer::release(Run& run) {
  pool_.keep(std::move(run.block));
  run.owner.reset();
}

std::size_t SendBuffer::run_at(std::uint64_t pos) const {
  // The run before the first one starting past pos holds pos. Needs a held position, which vecs
  // ensures by checking from against size_; with no runs the index would wrap.
  auto after = std::upper_bound(runs_.begin(), runs_.end(), pos, [](std::uint64_t p, const Run& r) { return p < r.start; });
  return static_cast<std::size_t>(after - runs_.begin()) - 1;
}

std::size_t SendBuffer::vecs(std::size_t from, ngtcp2_vec* out, std::size_t max, std::size_t* bytes) const {
  *bytes = 0;
  if (from >= size_ || max == 0) return 0;
  std::uint64_t pos = head_ + from;
  std::size_t n = 0;
  for (std::size_t i = run_at(pos); i < runs_.size() && n < max; ++i) {
    const Run& run = runs_[i];
    std::size_t off = static_cast<std::size_t>(pos - run.start);
    std::size_t take = run.size - off;
    out[n].base = const_cast<std::uint8_t*>(run.data + off);  // ngtcp2 only reads through it
    out[n].len = take;
    ++n;
    pos += take;
    *bytes += take;
  }
  return n;
}

}  // namespace orvexa::quic::detail
