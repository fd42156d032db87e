#pragma once
// How a transfer task that sleeps on its strand learns that a job of its own on the
// blocking pool has news: the job wakes it only when it sleeps, through a post to the
// strand, so a job that has news often costs no hand-off while the task is busy. Both
// sides touch it only under the lock that guards what they share.

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <memory>
#include <mutex>
#include <utility>

namespace orvexa::net {

class StrandWakeup {
 public:
  explicit StrandWakeup(const asio::any_io_executor& strand) : timer_(strand, asio::steady_timer::time_point::max()) {}

  // The task, under the lock: it is about to sleep. It then releases the lock and awaits
  // sleep().
  void arm() { waiting_ = true; }

  // The job, under the lock: wakes the task if it sleeps. `keep` holds the owner of this
  // object until the wake-up has run on the strand.
  void notify(std::shared_ptr<const void> keep) {
    if (!waiting_) return;
    waiting_ = false;
    asio::post(timer_.get_executor(), [this, keep = std::move(keep)] { timer_.cancel(); });
  }

  // The task, on the strand, after arm(). Every sleeper wakes at once.
  asio::awaitable<void> sleep() {
    asio::error_code ignored;
    co_await timer_.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

  // The task, on the strand: sleeps until `done()`, which runs under `mutex`.
  template <typename Mutex, typename Done>
  asio::awaitable<void> sleep_until(Mutex& mutex, Done done) {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (done()) co_return;
        arm();
      }
      co_await sleep();
    }
  }

 private:
  asio::steady_timer timer_;
  bool waiting_ = false;
};

// What a transfer task and its job on the blocking pool share besides their own fields,
// which the owner keeps beside these, under the same lock.
struct PoolJobState {
  explicit PoolJobState(const asio::any_io_executor& strand) : wake(strand) {}

  std::mutex mutex;
  StrandWakeup wake;  // under `mutex`
  bool running = false;   // under `mutex`
  bool stopping = false;  // under `mutex`: the job ends before its next step

  // The task: the job ends after the step it is in, if any; waits for that.
  asio::awaitable<void> stop() {
    auto idle = [this] {
      stopping = true;
      return !running;
    };
    auto stopped = wake.sleep_until(mutex, idle);
    co_await std::move(stopped);
  }
};

}  // namespace orvexa::net
