#include "quic/detail/send_queue.hpp"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <utility>

namespace orvexa::quic::detail {

namespace {

bool would_block(long r) { return r == -EAGAIN || r == -EWOULDBLOCK || r == -ENOBUFS; }

// How long the thread waits for a full socket while the queue is stopping, in all.
constexpr int kStopWaits = 20;
constexpr int kStopWaitMs = 5;
constexpr int kWaitMs = 100;

}  // namespace

SendQueue::SendQueue(std::size_t capacity, Transmit transmit, AwaitWritable await_writable,
                     std::function<void()> on_room)
    : capacity_(capacity),
      ring_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity)),
      transmit_(std::move(transmit)),
      await_writable_(std::move(await_writable)),
      on_room_(std::move(on_room)) {
  assert(capacity_ >= 2 * kRegion);
  thread_ = std::thread([this] { run(); });
}

SendQueue::~SendQueue() { stop(); }

std::uint64_t SendQueue::wrapped(std::uint64_t at) const {
  const std::size_t off = static_cast<std::size_t>(at % capacity_);
  return off + kRegion > capacity_ ? at + (capacity_ - off) : at;
}

bool SendQueue::room_locked() const {
  if (items_.empty() && !busy_) return true;
  return wrapped(tail_) + kRegion - head_ <= capacity_;
}

std::uint8_t* SendQueue::reserve() {
  std::lock_guard lock(mutex_);
  const bool idle = items_.empty() && !busy_;
  const std::uint64_t at = wrapped(tail_);
  if (!idle && at + kRegion - head_ > capacity_) {
    want_room_ = true;
    return nullptr;
  }
  // Bytes skipped at the ring's end count as used until the sends after them are done.
  tail_ = at;
  if (idle) head_ = at;
  return ring_.get() + at % capacity_;
}

bool SendQueue::full() {
  std::lock_guard lock(mutex_);
  if (room_locked()) return false;
  want_room_ = true;
  return true;
}

void SendQueue::send(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
  if (len == 0) return;
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  assert(data == ring_.get() + tail_ % capacity_);
  tail_ += len;
  enqueue(Item{to, data, len, segment, tail_, {}}, Where::Ring, lock);
}

void SendQueue::send_copy(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
  if (len == 0) return;
  std::unique_lock lock(mutex_);
  if (stopping_) return;
  Item item{to, data, len, segment, tail_, {}};
  enqueue(std::move(item), Where::Elsewhere, lock);
}

// Sends `item` at once when that keeps the order and it is small, and queues (the rest of)
// it otherwise. An item whose bytes are not in the ring is copied before it is queued.
void SendQueue::enqueue(Item item, Where bytes, std::unique_lock<std::mutex>& lock) {
  if (items_.empty() && !busy_ && item.len <= kInlineMax) {
    // Nothing is queued and the thread is idle, so nobody else touches the socket's send
    // side until this returns: only this producer could give the thread work.
    lock.unlock();
    const long r = transmit_(item.to, item.data, item.len, item.segment);
    lock.lock();
    if (r == static_cast<long>(item.len) || (r < 0 && !would_block(r))) {
      if (items_.empty() && !busy_) head_ = tail_;
      return;
    }
    if (r > 0) {
      item.data += r;
      item.len -= static_cast<std::size_t>(r);
    }
  }
  if (bytes == Where::Elsewhere) {
    item.copy.assign(item.data, item.data + item.len);
    item.data = item.copy.data();
  }
  items_.push_back(std::move(item));
  if (!busy_) wake_.notify_one();
}

void SendQueue::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
    if (items_.empty()) return;
    Item item = std::move(items_.front());
    items_.pop_front();
    busy_ = true;
    lock.unlock();
    deliver(item);
    lock.lock();
    busy_ = false;
    head_ = items_.empty() ? tail_ : item.end;
    if (want_room_ && room_locked()) {
      want_room_ = false;
      lock.unlock();
      on_room_();
      lock.lock();
    }
  }
}

void SendQueue::deliver(Item& item) {
  int waits = 0;
  while (item.len > 0) {
    const long r = transmit_(item.to, item.data, item.len, item.segment);
    if (r == static_cast<long>(item.len)) return;
    // Anything but a full socket (an ICMP error reported late, a too-large probe) counts
    // as loss, which the connection recovers from.
    if (r < 0 && !would_block(r)) return;
    if (r > 0) {
      item.data += r;
      item.len -= static_cast<std::size_t>(r);
    }
    if (stopping_ && ++waits > kStopWaits) return;
    await_writable_(stopping_ ? kStopWaitMs : kWaitMs);
  }
}

void SendQueue::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
}

}  // namespace orvexa::quic::detail
