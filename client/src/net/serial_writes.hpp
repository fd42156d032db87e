#pragma once
// Writes of the window's own files (settings, profiles) on the blocking pool, one at a time
// and in the order they were asked for, so the newest content is the one left on disk.

#include <asio/thread_pool.hpp>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace orvexa::net {

class SerialWrites {
 public:
  // Queues `write`; a job on `pool` runs the queue until it is empty. A write that throws
  // is dropped and the next one still runs.
  void add(asio::thread_pool& pool, std::function<void()> write);
  // Runs what is still queued on the caller's thread; call once the pool has stopped, so
  // no write asked for before the window closed is lost.
  void finish();

 private:
  struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    bool running = false;  // a job is queued or draining
  };
  static void drain(State& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace orvexa::net
