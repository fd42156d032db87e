#pragma once
// The backend's task runtime: one io_context run by a fixed set of worker threads (tasks,
// timers and the QUIC endpoints), and a separate pool for blocking work (name resolution,
// local metadata, hashing, folder walks) that tasks await without holding up a worker.
//
// Compiler note (g++ 12): a braced temporary (`Request{...}`, `Holder{x}`) or a capturing
// lambda written inside a co_await expression is destroyed twice. Name it first:
//     auto request = protocol::Request{...};
//     auto reply = co_await send_rpc(conn, std::move(request));

#include "error/error.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/bind_executor.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <cstddef>
#include <string>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvexa::net {

namespace detail {
// Logs a task that ended by an exception other than its own cancellation.
void report_task_exception(std::exception_ptr e) noexcept;
std::string describe_exception(std::exception_ptr e);
}  // namespace detail

class TaskRuntime {
 public:
  static constexpr std::size_t WORKER_THREADS = 4;
  static constexpr std::size_t BLOCKING_THREADS = 16;

  // Starts the worker threads and the blocking pool.
  static Result<std::unique_ptr<TaskRuntime>> start(std::size_t workers = WORKER_THREADS,
                                                    std::size_t blocking_threads = BLOCKING_THREADS);

  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Shuts down, then destroys every task that has not finished.
  ~TaskRuntime();

  // Stops the io_context and joins every thread of both pools; idempotent. Tasks still
  // pending are not resumed again; they are destroyed with the runtime.
  void shutdown();

  asio::io_context& io_context() { return io_; }
  asio::any_io_executor executor() { return io_.get_executor(); }
  asio::thread_pool& blocking_pool() { return pool_; }
  std::size_t worker_count() const { return workers_.size(); }

 private:
  TaskRuntime(std::size_t workers, std::size_t blocking_threads);

  // Declared first so it is destroyed last: the blocking pool's leftovers and every
  // task's frame may still touch the io_context's services while they are destroyed.
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  asio::thread_pool pool_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

// Runs a detached task: `make_task()` returns the asio::awaitable<void> to run. The
// callable is kept alive inside the task, so lambda captures are safe.
template <typename Executor, typename F>
void spawn_detached(const Executor& ex, F&& make_task) {
  asio::co_spawn(ex, std::forward<F>(make_task), [](std::exception_ptr e) {
    if (e) detail::report_task_exception(e);
  });
}

// Handle of a task that can be aborted. Abort is a terminal cancellation delivered on the
// task's strand; the task sees it at its next await and unwinds. Copies share the task.
class AbortHandle {
 public:
  // Returns at once; aborting a finished task does nothing.
  void abort() const;
  // The task has completed (normally, by an exception, or by abort).
  bool finished() const;

 private:
  template <typename Executor, typename F>
  friend AbortHandle spawn_abortable(const Executor& ex, F&& make_task);

  struct State {
    explicit State(asio::strand<asio::any_io_executor> s) : strand(std::move(s)) {}
    asio::strand<asio::any_io_executor> strand;
    asio::cancellation_signal signal;  // touched on the strand only
    bool done = false;                 // touched on the strand only
    std::atomic<bool> finished{false};
  };
  explicit AbortHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// Like spawn_detached, but the task runs on a strand of its own and can be aborted.
template <typename Executor, typename F>
AbortHandle spawn_abortable(const Executor& ex, F&& make_task) {
  auto state = std::make_shared<AbortHandle::State>(asio::make_strand(asio::any_io_executor(ex)));
  asio::co_spawn(state->strand, std::forward<F>(make_task),
                 asio::bind_cancellation_slot(
                     state->signal.slot(), asio::bind_executor(state->strand, [state](std::exception_ptr e) {
                       state->done = true;
                       state->finished.store(true);
                       if (e) detail::report_task_exception(e);
                     })));
  return AbortHandle(std::move(state));
}

// Runs `job` on the blocking pool and resumes the awaiting task with its result. A job
// that throws yields an Error describing what happened (it "did not complete").
template <typename F, typename R = std::invoke_result_t<F&>>
asio::awaitable<Result<R>> run_blocking(asio::thread_pool& pool, F job) {
  static_assert(!std::is_void_v<R>, "return a value (Unit for none)");
  // co_spawn needs a default-constructible result, hence the optional. The lambda is
  // named, not a temporary of the co_await (see the note at the top).
  auto on_pool = [job = std::move(job)]() mutable -> asio::awaitable<std::optional<Result<R>>> {
    try {
      co_return Result<R>(std::invoke(job));
    } catch (...) {
      co_return Result<R>(Error(detail::describe_exception(std::current_exception())));
    }
  };
  auto wait = asio::co_spawn(pool, std::move(on_pool), asio::use_awaitable);
  auto out = co_await std::move(wait);
  if (!out) co_return Error("blocking job did not complete");
  co_return std::move(*out);
}

namespace detail {

// Runs `job`, which returns a Result, on the blocking pool: its own error, or the pool's
// word that it did not complete.
template <typename F, typename R = std::invoke_result_t<F&>>
asio::awaitable<R> on_pool(asio::thread_pool& pool, F job) {
  auto wait = run_blocking(pool, std::move(job));
  auto outcome = co_await std::move(wait);
  if (!outcome) co_return R(std::move(outcome).error());
  co_return std::move(*outcome);
}

}  // namespace detail

}  // namespace orvexa::net
