#pragma once
// A shared slot: an optional value behind its own lock. The lock is held only to copy,
// take or replace the content (or for a short call on it), never across a wait; values
// taken or replaced are released by the caller after the lock is gone.

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace orvexa::net {

template <typename T>
class Slot {
 public:
  // A copy of the content, if any.
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

  // Empties the slot and hands out what it held.
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

  // Empties the slot and hands out what it held, only when `pred` holds for it.
  template <typename P>
  std::optional<T> take_if(P&& pred) {
    std::lock_guard lock(mutex_);
    if (!value_ || !std::forward<P>(pred)(*value_)) return std::nullopt;
    return std::exchange(value_, std::nullopt);
  }

  // Stores `value` and hands out the previous content.
  std::optional<T> replace(T value) {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::optional<T>(std::move(value)));
  }

  // Calls `f` with the content while the lock is held; false when the slot is empty.
  // Keep `f` short: it must not wait.
  template <typename F>
  bool with(F&& f) const {
    std::lock_guard lock(mutex_);
    if (!value_) return false;
    std::forward<F>(f)(*value_);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

// Slots are shared by reference counting so a task can keep one alive after the call
// that started it has returned.
template <typename T>
using SharedSlot = std::shared_ptr<Slot<T>>;

template <typename T>
SharedSlot<T> make_slot() {
  return std::make_shared<Slot<T>>();
}

}  // namespace orvexa::net
