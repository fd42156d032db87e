/*
 * Runs one io_context on a fixed set of threads beside a separate blocking pool. start() builds
 * both, a work guard keeps the io_context running while it is idle, and shutdown() stops and joins
 * the workers before the pool. Exceptions leaving tasks or blocking jobs become log lines or error
 * text here.
 */
#include "net/runtime.hpp"

#include "logging/logging.hpp"

#include <asio/error.hpp>

#include <exception>
#include <system_error>

namespace orvexa::net {

namespace detail {

std::string describe_exception(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return fmt::format("blocking job failed: {}", ex.what());
  } catch (...) {
    return "blocking job failed with an unknown exception";
  }
}

void report_task_exception(std::exception_ptr e) noexcept {
  try {
    std::rethrow_exception(e);
  } catch (const std::system_error& ex) {
    // An aborted task unwinds with operation_aborted: that is its normal end.
    if (ex.code() == asio::error::operation_aborted) return;
    logging::logger("orvexa::net").error("background task failed: {}", ex.what());
  } catch (const std::exception& ex) {
    logging::logger("orvexa::net").error("background task failed: {}", ex.what());
  } catch (...) {
    logging::logger("orvexa::net").error("background task failed with an unknown exception");
  }
}

}  // namespace detail

TaskRuntime::TaskRuntime(std::size_t workers, std::size_t blocking_threads)
    : io_(static_cast<int>(workers)), work_(asio::make_work_guard(io_)), pool_(blocking_threads) {}

Result<std::unique_ptr<TaskRuntime>> TaskRuntime::start(std::size_t workers, std::size_t blocking_threads) {
  std::unique_ptr<TaskRuntime> rt;
  try {
    // The constructor is private, so std::make_unique cannot be used here. Holding the runtime in
    // `rt` before any thread starts lets its destructor clean up a partial start.
    rt.reset(new TaskRuntime(workers, blocking_threads));
    rt->workers_.reserve(workers);
    for (std::size_t i = 0; i < workers; ++i) {
      rt->workers_.emplace_back([io = &rt->io_] { io->run(); });
    }
  } catch (const std::exception& e) {
    // The destructor joins whatever threads did start.
    return Error(e.what());
  }
  return rt;
}

void TaskRuntime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  io_.stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  // Blocking jobs that are running finish; their results are queued on the stopped
  // io_context and destroyed with it.
  pool_.stop();
  pool_.join();
}

TaskRuntime::~TaskRuntime() { shutdown(); }

void AbortHandle::abort() const {
  // The signal belongs to the task's strand, so the emit is posted there instead of running on the
  // caller's thread. The captured `state` keeps the signal alive even if the last handle is gone
  // by then, and `done` is checked on the strand, where the completion handler sets it.
  asio::post(state_->strand, [state = state_] {
    if (!state->done) state->signal.emit(asio::cancellation_type::terminal);
  });
}

bool AbortHandle::finished() const { return state_->finished.load(); }

}  // namespace orvexa::net
