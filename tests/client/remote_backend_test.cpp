/*
 * Exercises the backend's event queue, task spawning, worker threads, blocking pool and abort
 * handles without a server. Events go in through emit or a TaskContext and come out of
 * drain_events in the order they were queued, while RecordingRepaint counts the repaint calls.
 * Tasks that must still be pending when something ends them sleep for an hour, far longer than a
 * test runs. Several tests destroy the backend or release a gate at a chosen moment and check
 * flags and reference counts afterwards, so the order of their steps matters.
 */
#include "backend_test_support.hpp"
#include "net/remote_backend.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>

namespace orvexa::net {
namespace {

using namespace std::chrono_literals;
using testing::collect_events;
using testing::RecordingRepaint;

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
// function that returns one.
std::unique_ptr<RemoteBackend> make_backend() {
  auto backend = RemoteBackend::create();
  EXPECT_TRUE(backend.ok());
  return std::move(backend).value();
}

// The timer lives in this coroutine's frame. A cancelled wait throws std::system_error into the
// caller, so statements after co_await sleep_for are skipped.
asio::awaitable<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

TEST(RemoteBackend, SignedOutOperationsStartNothing) {
  auto backend = make_backend();
  auto repaint = std::make_shared<RecordingRepaint>();
  backend->set_repaint_ctx(repaint);
  ASSERT_EQ(backend->current_conn(), nullptr);

  // A plain bool is enough: a task would write it on a worker, but it is read only after the
  // threads have been joined.
  bool started = false;
  EXPECT_FALSE(backend->spawn_with_connection([&](ConnectionHandle, TaskContext ctx) -> asio::awaitable<void> {
    started = true;
    ctx.emit(BackendEvent::Error{"must not run"});
    co_return;
  }));
  EXPECT_FALSE(backend->start_watch([&](ConnectionHandle, TaskContext) -> asio::awaitable<void> {
    started = true;
    co_return;
  }));
  backend.reset();  // joins every thread: anything started would have run by now
  EXPECT_FALSE(started);
  EXPECT_EQ(repaint->count(), 0u);
}

TEST(RemoteBackend, DisconnectSendsSignedOutOnlyWhenAsked) {
  auto backend = make_backend();
  backend->disconnect(false);
  EXPECT_TRUE(backend->drain_events().empty());

  // No connection was ever made here, yet the event still comes when asked for, exactly once.
  backend->disconnect(true);
  auto events = backend->drain_events();
  ASSERT_EQ(events.size(), 1u);
  auto* d = events[0].get_if<BackendEvent::Disconnected>();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->message, "Signed out");
  EXPECT_EQ(backend->current_conn(), nullptr);
}

TEST(RemoteBackend, DrainOnEmptyQueueReturnsAtOnce) {
  auto backend = make_backend();
  EXPECT_TRUE(backend->drain_events().empty());
  EXPECT_TRUE(backend->drain_events().empty());
}

TEST(RemoteBackend, RepaintContextIsOptionalAndReplaceable) {
  auto backend = make_backend();
  // Before any context: queued, no repaint anywhere, delivered by the next drain.
  backend->emit(BackendEvent::LocalOpDone{"early"});
  auto first = std::make_shared<RecordingRepaint>();
  auto second = std::make_shared<RecordingRepaint>();
  backend->set_repaint_ctx(first);
  // Setting a context does not make up for the repaint of the event queued before it.
  EXPECT_EQ(first->count(), 0u);

  backend->emit(BackendEvent::LocalOpDone{"with first"});
  EXPECT_EQ(first->count(), 1u);

  backend->set_repaint_ctx(second);
  backend->emit(BackendEvent::LocalOpDone{"with second"});
  // Still 1: a replaced context gets no more calls, and the new one counts only what is emitted
  // after it was set.
  EXPECT_EQ(first->count(), 1u);
  EXPECT_EQ(second->count(), 1u);

  auto events = backend->drain_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].get_if<BackendEvent::LocalOpDone>()->message, "early");
  EXPECT_EQ(events[1].get_if<BackendEvent::LocalOpDone>()->message, "with first");
  EXPECT_EQ(events[2].get_if<BackendEvent::LocalOpDone>()->message, "with second");
}

TEST(RemoteBackend, EventsOfOneTaskKeepTheirOrderAmongOtherTasks) {
  auto backend = make_backend();
  auto repaint = std::make_shared<RecordingRepaint>();
  backend->set_repaint_ctx(repaint);
  constexpr int kTasks = 8, kEach = 200;
  for (int t = 0; t < kTasks; ++t) {
    // The context and t are captured by value because the task runs on after this loop iteration
    // has ended.
    backend->spawn([ctx = backend->task_context(), t]() -> asio::awaitable<void> {
      auto ex = co_await asio::this_coro::executor;
      for (int i = 0; i < kEach; ++i) {
        // Each event identifies itself: the path carries the task's number and the byte count
        // carries its position within that task.
        ctx.emit(BackendEvent::FileSaved{RemotePath(std::to_string(t)), static_cast<std::uint64_t>(i)});
        co_await asio::post(ex, asio::use_awaitable);  // let other tasks interleave
      }
    });
  }
  auto events = collect_events(*backend, *repaint, kTasks * kEach);
  ASSERT_EQ(events.size(), std::size_t{kTasks * kEach});
  // next[t] is the position due from task t. Tasks may mix freely: 0:0, 3:0, 0:1 passes, but 0:1
  // before 0:0 fails.
  std::vector<std::uint64_t> next(kTasks, 0);
  for (auto& e : events) {
    auto* saved = e.get_if<BackendEvent::FileSaved>();
    ASSERT_NE(saved, nullptr);
    auto& expected = next[std::stoi(saved->path.str())];
    EXPECT_EQ(saved->bytes_written, expected);
    // Continues from what arrived, so one gap gives one failure: after 0, 1, 3 the check fails at
    // 3, then expects 4.
    expected = saved->bytes_written + 1;
  }
}

TEST(RemoteBackend, EventsSentAfterTheWindowIsGoneAreDropped) {
  auto backend = make_backend();
  auto ctx = backend->task_context();
  backend.reset();
  ctx.emit(BackendEvent::Error{"nobody listens"});  // must neither crash nor leak
}

TEST(Channel, AReceiverReplacedOrGoneStopsItsQueueFromGrowing) {
  // The use count shows what the queues hold: 1 means that this local is the only handle left.
  auto token = std::make_shared<int>(0);
  auto [old_tx, old_rx] = Channel<std::shared_ptr<int>>::make();
  auto [new_tx, new_rx] = Channel<std::shared_ptr<int>>::make();
  old_tx.send(token);
  old_rx = std::move(new_rx);  // the first queue has no receiver any more
  EXPECT_EQ(token.use_count(), 1) << "what was queued is released";
  old_tx.send(token);
  EXPECT_EQ(token.use_count(), 1) << "later sends are dropped, not kept";
  new_tx.send(token);
  // old_rx now reads the second queue, so it gets the token sent through new_tx and neither of
  // those sent through old_tx.
  auto got = old_rx.drain();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], token);
}

TEST(TaskRuntime, RunsFourWorkersAndAPoolApartFromThem) {
  auto rt = TaskRuntime::start();
  ASSERT_TRUE(rt.ok());
  EXPECT_EQ((*rt)->worker_count(), 4u);

  std::promise<std::pair<std::thread::id, std::thread::id>> where;
  std::promise<std::string> failure;
  spawn_detached((*rt)->executor(), [&]() -> asio::awaitable<void> {
    auto task_thread = std::this_thread::get_id();
    auto which_thread = [] { return std::this_thread::get_id(); };
    auto job = co_await run_blocking((*rt)->blocking_pool(), which_thread);
    where.set_value({task_thread, job.value()});
    auto fails = []() -> int { throw std::runtime_error("disk on fire"); };
    // An exception thrown in the job does not come out of the co_await. It comes back as an error
    // whose message puts "blocking job failed: " before the what() text.
    auto bad = co_await run_blocking((*rt)->blocking_pool(), fails);
    failure.set_value(bad.ok() ? "no error" : bad.error().message());
  });
  auto [task_thread, job_thread] = where.get_future().get();
  EXPECT_NE(task_thread, job_thread);
  EXPECT_NE(task_thread, std::this_thread::get_id());
  EXPECT_EQ(failure.get_future().get(), "blocking job failed: disk on fire");
}

TEST(AbortHandle, AbortEndsTheTaskAtItsNextAwait) {
  auto rt = std::move(TaskRuntime::start()).value();
  std::atomic<bool> resumed_after_abort{false};
  // Two gates fix the order: running tells the test that the body is on a worker, and may_continue
  // keeps it there until abort has been called.
  std::promise<void> running, may_continue, unwound;

  // Set when the body's locals unwind, which happens on the runtime only through abort.
  struct OnUnwind {
    std::promise<void>* p;
    ~OnUnwind() { p->set_value(); }
  };
  auto handle = spawn_abortable(rt->executor(), [&]() -> asio::awaitable<void> {
    OnUnwind on_unwind{&unwound};
    running.set_value();
    may_continue.get_future().wait();  // busy, not awaiting, when the abort comes
    co_await sleep_for(1h);            // the next await sees the abort
    resumed_after_abort = true;
  });
  running.get_future().wait();
  handle.abort();
  // Released only after the abort. Earlier, the task could already be asleep, and the test would
  // cover waking a waiting task instead of stopping a busy one.
  may_continue.set_value();
  ASSERT_EQ(unwound.get_future().wait_for(20s), std::future_status::ready);
  // Read after the locals have unwound, when the body can no longer reach the assignment.
  EXPECT_FALSE(resumed_after_abort);
  handle.abort();  // aborting a finished task is harmless
}

TEST(AbortHandle, AbortWakesATaskWaitingOnATimer) {
  auto rt = std::move(TaskRuntime::start()).value();
  std::promise<bool> outcome;
  std::promise<void> waiting;
  auto handle = spawn_abortable(rt->executor(), [&]() -> asio::awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, 1h);
    // Set before the wait begins, so the abort may land just before it or during it;
    // operation_aborted is expected either way.
    waiting.set_value();
    try {
      co_await timer.async_wait(asio::use_awaitable);
      outcome.set_value(false);
    } catch (const std::system_error& e) {
      outcome.set_value(e.code() == asio::error::operation_aborted);
      // Rethrown so that the abort still ends the task after the code has been recorded.
      throw;
    }
  });
  waiting.get_future().wait();
  handle.abort();
  EXPECT_TRUE(outcome.get_future().get());
}

TEST(RemoteBackend, ShutdownEndsPendingTasksAndJoinsEveryThread) {
  // Every task holds a copy of the token; once all frames are gone, the test's is the last.
  auto token = std::make_shared<int>(0);
  // Counts the tasks that have begun: 16 sleepers and 40 with blocking jobs make the 56 waited for
  // below. The watch is not counted.
  std::atomic<int> started{0};
  {
    auto backend = make_backend();
    auto repaint = std::make_shared<RecordingRepaint>();
    backend->set_repaint_ctx(repaint);
    for (int i = 0; i < 16; ++i) {
      backend->spawn([ctx = backend->task_context(), token, &started]() -> asio::awaitable<void> {
        ++started;
        co_await sleep_for(1h);
        ctx.emit(BackendEvent::Error{"woke after shutdown"});
      });
    }
    // Tasks waiting for blocking jobs, some of them still queued in the pool.
    auto& pool = backend->runtime().blocking_pool();
    for (int i = 0; i < 40; ++i) {
      backend->spawn([&pool, token, &started]() -> asio::awaitable<void> {
        ++started;
        // The job has its own copy of the token, so a job left behind in the pool would show in
        // the final count as well.
        auto job = [token] {
          std::this_thread::sleep_for(1ms);
          return 0;
        };
        (void)co_await run_blocking(pool, std::move(job));
        co_await sleep_for(1h);
      });
    }
    // An abortable watch that is never aborted.
    auto watch = spawn_abortable(backend->runtime().executor(), [token]() -> asio::awaitable<void> {
      co_await sleep_for(1h);
    });
    while (started.load() < 56) std::this_thread::yield();
    // Shows that frames really hold the token just before the backend goes, so the check after the
    // scope proves a release.
    EXPECT_GT(token.use_count(), 1);
  }
  EXPECT_EQ(token.use_count(), 1);
}

}  // namespace
}  // namespace orvexa::net
