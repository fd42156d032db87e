#pragma once
// Internal to the QUIC module: the datagrams of an endpoint on their way to the socket.
// Connections write their packets straight into one ring of bytes on the strand, and a
// thread of the queue's own hands them to the kernel: the strand builds and encrypts the
// next packets while the kernel copies the last ones, which on a fast link is about as
// much work again. A small send with nothing queued ahead of it goes out at once on the
// strand instead; it is an acknowledgement or a reply somebody waits for, and the hand-off
// would only add its latency.

#include "quic/detail/addr.hpp"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvexa::quic::detail {

class SendQueue {
 public:
  // Sends `len` bytes as datagrams of `segment` bytes (the last may be shorter): the bytes
  // sent, a multiple of `segment` short of `len` when the socket is full, or -errno.
  using Transmit =
      std::function<long(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment)>;
  // Returns once the socket may take more, or after `ms` milliseconds.
  using AwaitWritable = std::function<void(int ms)>;

  // What one reserve() guarantees: room for the largest send plus a packet.
  static constexpr std::size_t kRegion = 65'000 + 2'048;
  // Sends up to this size may go out on the strand.
  static constexpr std::size_t kInlineMax = 2'048;

  // `on_room` is called on the queue's thread once a reserve() or full() that found no room
  // would find some.
  SendQueue(std::size_t capacity, Transmit transmit, AwaitWritable await_writable, std::function<void()> on_room);
  ~SendQueue();
  SendQueue(const SendQueue&) = delete;
  SendQueue& operator=(const SendQueue&) = delete;

  // The producer's side, used from one thread (the strand) at a time.
  //
  // kRegion contiguous bytes at the ring's write position to build packets in, or nullptr
  // while the ring is full.
  std::uint8_t* reserve();
  // Sends `len` bytes at `data`, which must start at the write position: the start of the
  // last region reserve() gave, or the end of the previous send from it.
  void send(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment);
  // Sends bytes that live elsewhere; they are copied unless they go out at once.
  void send_copy(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment);
  // Whether reserve() would fail now.
  bool full();

  // Sends what is queued, giving up on a socket that stays full for long, and ends the
  // thread. Nothing may be sent afterwards.
  void stop();

 private:
  struct Item {
    SockAddr to;
    const std::uint8_t* data = nullptr;
    std::size_t len = 0;
    std::size_t segment = 0;
    std::uint64_t end = 0;           // ring position after its bytes
    std::vector<std::uint8_t> copy;  // the bytes of a send_copy
  };

  void run();
  void deliver(Item& item);
  bool room_locked() const;
  std::uint64_t wrapped(std::uint64_t at) const;
  enum class Where { Ring, Elsewhere };  // where an item's bytes live
  void enqueue(Item item, Where bytes, std::unique_lock<std::mutex>& lock);

  const std::size_t capacity_;
  std::unique_ptr<std::uint8_t[]> ring_;
  Transmit transmit_;
  AwaitWritable await_writable_;
  std::function<void()> on_room_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> items_;
  std::uint64_t head_ = 0;  // ring position of the oldest byte still in use
  std::uint64_t tail_ = 0;  // ring position where the next packet goes
  bool busy_ = false;       // the thread is sending an item
  bool want_room_ = false;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orvexa::quic::detail
