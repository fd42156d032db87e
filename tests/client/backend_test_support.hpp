#pragma once
// Helpers shared by the backend tests: a repaint requester the test can wait on, and a
// bounded wait for events that must arrive.

#include "net/remote_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

namespace orvexa::net::testing {

// Counts repaint requests and lets a test wait for them.
class RecordingRepaint : public RepaintRequester {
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

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::size_t count_ = 0;
};

// Drains until `n` events have arrived (each send requests a repaint first).
inline std::vector<BackendEvent> collect_events(RemoteBackend& backend, RecordingRepaint& repaint, std::size_t n) {
  std::vector<BackendEvent> out;
  std::size_t seen_repaints = repaint.count();
  while (out.size() < n) {
    for (auto& e : backend.drain_events()) out.push_back(std::move(e));
    if (out.size() >= n) break;
    if (!repaint.wait_for(seen_repaints + 1)) {
      ADD_FAILURE() << "only " << out.size() << " of " << n << " events arrived";
      break;
    }
    seen_repaints = repaint.count();
  }
  return out;
}

}  // namespace orvexa::net::testing
