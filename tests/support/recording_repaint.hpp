#pragma once
// A repaint requester that counts the backend's requests (one per event sent) and lets a
// test wait for them. Header-only: only test programs that link the client include it.

#include "platform/repaint.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace orvexa::test_support {

class RecordingRepaint : public platform::RepaintRequester {
 public:
  void request_repaint() override {
    std::lock_guard lock(mutex_);
    ++count_;
    cv_.notify_all();
  }
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  // Waits until at least `n` repaints were requested; the bound only stops a broken test.
  bool wait_for(std::size_t n, std::chrono::seconds bound = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, bound, [&] { return count_ >= n; });
  }
  // The same with a deadline; false when it passed first.
  bool wait_until(std::size_t n, std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(mutex_);
    return cv_.wait_until(lock, until, [&] { return count_ >= n; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t count_ = 0;
};

}  // namespace orvexa::test_support
