#pragma once
// An unbounded many-producer, one-consumer queue. Sends never wait (beyond a short lock);
// the consumer takes everything queued at once, oldest first. Once the receiving end is
// gone, sends are dropped without a word.

#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvexa::net {

template <typename T>
class Channel {
  struct Shared {
    std::mutex mutex;
    std::deque<T> queue;
    bool receiver_alive = true;
  };

 public:
  class Sender {
   public:
    // Queues the value, or drops it when the receiver no longer exists.
    void send(T value) const {
      std::lock_guard lock(shared_->mutex);
      if (shared_->receiver_alive) shared_->queue.push_back(std::move(value));
    }

   private:
    friend class Channel;
    explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
  };

  class Receiver {
   public:
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
      if (this != &other) {
        close();
        shared_ = std::move(other.shared_);
      }
      return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // Everything queued so far, oldest first; an empty list when nothing is queued.
    std::vector<T> drain() {
      std::deque<T> taken;
      {
        std::lock_guard lock(shared_->mutex);
        taken.swap(shared_->queue);
      }
      return std::vector<T>(std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
    }

   private:
    friend class Channel;
    explicit Receiver(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

    // From now on sends are dropped; what is queued is released.
    void close() noexcept {
      if (!shared_) return;
      std::deque<T> dropped;  // destroyed after the lock is released
      {
        std::lock_guard lock(shared_->mutex);
        shared_->receiver_alive = false;
        dropped.swap(shared_->queue);
      }
      shared_.reset();
    }
    std::shared_ptr<Shared> shared_;
  };

  static std::pair<Sender, Receiver> make() {
    auto shared = std::make_shared<Shared>();
    return {Sender(shared), Receiver(shared)};
  }
};

}  // namespace orvexa::net
