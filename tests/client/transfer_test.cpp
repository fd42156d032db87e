/*
 * Tests the parts of a file transfer that steer and report it: the pause and cancel flags, the
 * wait while paused, and the reporter that turns progress and results into window events. Most
 * tests run the code on the test thread with a fake clock, so time is exact and nothing really
 * sleeps. Harness holds the receiving end of the event queue, and the tests drain it after each
 * step to see what was sent. One test uses a real backend and timer, to show that a cancel from
 * another thread reaches a waiting task. Transfer id 7 is used throughout, and progress_of checks
 * it.
 */
#include "backend_test_support.hpp"
#include "framing/frame.hpp"
#include "net/transfer.hpp"
#include "quic/detail/close_reason.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>

#include <gtest/gtest.h>
#include <ngtcp2/ngtcp2.h>

#include <functional>
#include <future>
#include <optional>
#include <vector>

namespace orvexa::net {
namespace {

using Kind = TransferState::Kind;

// Time moves only when the test (or a sleep) moves it; sleeps complete at once.
class FakeClock final : public TransferClock {
 public:
  time_point now() const override { return now_; }
  // The sleep is recorded and the time moved before the hook is called. The hook therefore gets 1
  // for the first sleep and already sees the later time, and whatever it changes is in force when
  // the waiting code resumes.
  asio::awaitable<void> sleep(std::chrono::nanoseconds d) override {
    sleeps.push_back(d);
    now_ += d;
    if (on_sleep) on_sleep(sleeps.size());
    co_return;
  }
  // Moves the time without adding to the list of sleeps, for code that measures time but does not
  // wait.
  void advance(std::chrono::nanoseconds d) { now_ += d; }

  std::vector<std::chrono::nanoseconds> sleeps;
  std::function<void(std::size_t)> on_sleep;  // called with the number of sleeps so far

 private:
  time_point now_{};
};

// A queue and repaint slot as a task sees them, without a backend.
struct Harness {
  // The receiver stays with the test, while the context holds the sender that the code under test
  // writes to.
  EventChannel::Receiver rx;
  TaskContext ctx;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();

  // The repaint slot is made empty, so the code under test has to work with no window to wake.
  static Harness make() {
    auto [tx, rx] = EventChannel::make();
    return Harness{std::move(rx), TaskContext{std::move(tx), make_slot<std::shared_ptr<platform::RepaintRequester>>()}};
  }

  // Runs one awaitable to completion on the test thread.
  template <typename T>
  T run(asio::awaitable<T> task) {
    // With the fake clock nothing waits for a real timer, so run returns once the task has
    // finished. An exception from the task is thrown again in the handler and leaves through run,
    // so the result is read only when there is one.
    asio::io_context io;
    std::optional<T> out;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr e, T v) {
      if (e) std::rethrow_exception(e);
      out = std::move(v);
    });
    io.run();
    return *out;
  }
};

struct Progress {
  Kind kind;
  std::uint64_t done, total;
  double rate;
};

// Reduces the events to the values the tests compare, and fails the test for an event of another
// kind or another transfer.
std::vector<Progress> progress_of(std::vector<BackendEvent> events) {
  std::vector<Progress> out;
  for (auto& e : events) {
    auto* p = e.get_if<BackendEvent::TransferProgress>();
    if (!p) {
      // GoogleTest's fatal checks need a function that returns void, so the failure is noted and
      // the event skipped before its null pointer is used.
      ADD_FAILURE() << "not a progress event, index " << e.index();
      continue;
    }
    EXPECT_EQ(p->id, 7u);
    out.push_back({p->state.kind(), p->done, p->total, p->rate});
  }
  return out;
}

// A copy refers to the same flags, which is how the window steers a task that holds its own copy.
// Cancel clears the pause, so a paused task does not go on waiting after it was cancelled.
TEST(TransferControl, ClonesShareFlagsAndCancelClearsPause) {
  TransferControl window;
  TransferControl task = window;
  EXPECT_FALSE(task.is_paused());
  EXPECT_FALSE(task.is_cancelled());
  window.toggle_pause();
  EXPECT_TRUE(task.is_paused());
  window.cancel();
  EXPECT_TRUE(task.is_cancelled());
  EXPECT_FALSE(task.is_paused());
}

TEST(TransferControl, CancelCallsTheTasksWakeUpUntilItIsCleared) {
  TransferControl window;
  TransferControl task = window;
  int woken = 0;
  // The callback runs inside cancel. The flag has to be set by then, or a task woken by it could
  // look, find nothing and go back to waiting.
  task.set_wake([&] {
    EXPECT_TRUE(window.is_cancelled());  // the flags are stored first
    ++woken;
  });
  window.cancel();
  EXPECT_EQ(woken, 1);
  // An empty function removes the callback, so a task that has ended is not called through a stale
  // one.
  task.set_wake({});
  window.cancel();
  EXPECT_EQ(woken, 1);
}

TEST(WaitIfPaused, PassesStraightThroughWhenNotPaused) {
  for (bool cancelled : {false, true}) {
    auto h = Harness::make();
    TransferControl control;
    if (cancelled) control.cancel();
    // The result says whether the transfer was cancelled. With no pause set there must be neither
    // a report nor a sleep, so an ordinary chunk costs no waiting.
    EXPECT_EQ(h.run(wait_if_paused(control, h.ctx.events, h.ctx.repaint, 7, 1, 2, h.clock)), cancelled);
    EXPECT_TRUE(h.rx.drain().empty());
    EXPECT_TRUE(h.clock->sleeps.empty());
  }
}

TEST(WaitIfPaused, ReportsPausedEveryTickUntilResumed) {
  auto h = Harness::make();
  TransferControl control;
  control.toggle_pause();
  // Each round reports first and then sleeps. Resuming during the third sleep therefore gives
  // three reports and three sleeps, and the wait returns false.
  h.clock->on_sleep = [&](std::size_t n) {
    if (n == 3) control.toggle_pause();
  };
  EXPECT_FALSE(h.run(wait_if_paused(control, h.ctx.events, h.ctx.repaint, 7, 10, 100, h.clock)));

  auto events = progress_of(h.rx.drain());
  ASSERT_EQ(events.size(), 3u);
  for (auto& p : events) {
    EXPECT_EQ(p.kind, Kind::Paused);
    EXPECT_EQ(p.done, 10u);
    EXPECT_EQ(p.total, 100u);
    // A paused transfer reports a rate of 0, while its byte counts stay at the values passed in.
    EXPECT_EQ(p.rate, 0.0);
  }
  EXPECT_EQ(h.clock->sleeps, std::vector<std::chrono::nanoseconds>(3, PAUSE_POLL_INTERVAL));
}

TEST(WaitIfPaused, CancelWhilePausedEndsTheWaitWithoutAnotherPausedReport) {
  auto h = Harness::make();
  TransferControl control;
  control.toggle_pause();
  // The cancel comes during the second sleep, so the two reports already sent are the only ones. A
  // third would show the transfer as paused after the user had ended it.
  h.clock->on_sleep = [&](std::size_t n) {
    if (n == 2) control.cancel();
  };
  EXPECT_TRUE(h.run(wait_if_paused(control, h.ctx.events, h.ctx.repaint, 7, 10, 100, h.clock)));
  EXPECT_EQ(progress_of(h.rx.drain()).size(), 2u);
}

TEST(WaitIfPaused, RealTimerNoticesACancelFromTheWindowThread) {
  auto backend = std::move(RemoteBackend::create()).value();
  auto repaint = std::make_shared<testing::RecordingRepaint>();
  backend->set_repaint_ctx(repaint);
  TransferControl control;
  control.toggle_pause();
  std::promise<bool> result;
  // The control is copied into the task and still shares its flags with the one here. The promise
  // is captured by reference and must outlive the task.
  backend->spawn([ctx = backend->task_context(), control, &result]() -> asio::awaitable<void> {
    // No clock is passed, so this wait runs on the real timer.
    auto wait = wait_if_paused(control, ctx.events, ctx.repaint, 7, 5, 9);
    result.set_value(co_await std::move(wait));
  });
  // The first Paused report proves that the task has entered the wait, so the cancel below really
  // meets a waiting task.
  auto first = testing::collect_events(*backend, *repaint, 1);
  ASSERT_EQ(progress_of(std::move(first)).at(0).kind, Kind::Paused);
  control.cancel();
  auto done = result.get_future();
  // The time limit turns a cancel that goes unnoticed into a failed test, not one that hangs.
  ASSERT_EQ(done.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(done.get());
  // The backend was declared before the promise and would be destroyed after it. Ending it here
  // keeps the promise alive for as long as the task may refer to it.
  backend.reset();
}

// A report is due 50 ms after the last one, and at each end of file whatever the time. The rate is
// the average since the start, not since the last report.
TEST(TransferReporter, ReportsRunningAtMostEvery50msAndAtEveryEndOfFile) {
  auto h = Harness::make();
  TransferReporter rep(7, TransferDirection::Upload, "a.bin", TransferControl{}, h.ctx, h.clock);
  rep.start_clock();
  using std::chrono::microseconds;
  struct Step {
    microseconds at;  // since the start
    std::uint64_t done;
    bool end_of_file;
    // The first report divides 1000 bytes by 1 ms, although only 0.5 ms have passed, so a very
    // early report cannot show a huge rate. The report at 50.5 ms comes exactly 50 ms after it,
    // which shows that the limit itself counts as due.
    std::optional<double> reported_rate;  // none: no report
  } steps[] = {
      {microseconds(500), 1000, true, 1000 / 0.001},  // under 1 ms: divisor floor
      {microseconds(10'000), 2000, false, {}},
      {microseconds(50'400), 3000, false, {}},        // 49.9 ms since the last report
      {microseconds(50'500), 4000, false, 4000 / 0.0505},
      {microseconds(60'000), 5000, true, 5000 / 0.06},  // end of file always reports
      {microseconds(1'060'000), 6000, false, 6000 / 1.06},
  };
  auto elapsed = microseconds(0);
  for (const auto& s : steps) {
    // The steps give times since the start, so the clock is moved by the difference: from 10 ms to
    // 50.4 ms is 40.4 ms.
    h.clock->advance(s.at - elapsed);
    elapsed = s.at;
    rep.chunk_handled(s.done, 10'000, s.end_of_file ? ChunkPlace::EndOfFile : ChunkPlace::Inside);
    // The queue is emptied at every step, so a report that comes too early is blamed on the step
    // that caused it.
    auto events = progress_of(h.rx.drain());
    if (!s.reported_rate) {
      EXPECT_TRUE(events.empty()) << "at " << s.at.count() << " us";
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << "at " << s.at.count() << " us";
    EXPECT_EQ(events[0].kind, Kind::Running);
    EXPECT_EQ(events[0].done, s.done);
    EXPECT_EQ(events[0].total, 10'000u);
    EXPECT_DOUBLE_EQ(events[0].rate, *s.reported_rate);
  }
}

// A finished transfer sends its last progress event first and then a message about the operation.
// A cancelled one sends the progress event alone.
TEST(TransferReporter, FinalEventsComeInTheirFixedOrder) {
  enum class Ending { Success, CancelSeen, CancelAfterLastPausePoint, Failure };
  struct Case {
    const char* name;
    TransferDirection direction;
    Ending ending;
  } cases[] = {
      {"upload done", TransferDirection::Upload, Ending::Success},
      {"download done", TransferDirection::Download, Ending::Success},
      {"cancel seen at a pause point", TransferDirection::Upload, Ending::CancelSeen},
      {"cancel after the last pause point", TransferDirection::Download, Ending::CancelAfterLastPausePoint},
      {"failure, even with cancel set", TransferDirection::Download, Ending::Failure},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = Harness::make();
    TransferControl control;
    TransferReporter rep(7, c.direction, "/srv/a.bin", control, h.ctx, h.clock);
    // The outcome starts as a success with 40 of 50 bytes. The cancelled case keeps it, to show
    // that finish does not add a success after the cancel was reported.
    Result<TransferCounts> outcome = TransferCounts{40, 50};
    if (c.ending == Ending::CancelSeen) {
      control.cancel();
      ASSERT_TRUE(h.run(rep.pause_point(30, 50)));
      // This sends the closing event itself, so both calls of finish below have to stay silent.
      rep.report_cancelled(30, 50);
    } else if (c.ending == Ending::CancelAfterLastPausePoint) {
      // The pause point is passed before the cancel is set. The transfer then runs to its end and
      // counts as done, because no later point looks at the flag.
      ASSERT_FALSE(h.run(rep.pause_point(30, 50)));
      control.cancel();
    } else if (c.ending == Ending::Failure) {
      // An error takes priority over the cancel flag: the user is told about the failure, not
      // about a cancel.
      control.cancel();
      outcome = Error("connection lost").context("failed to read reply");
    }
    rep.finish(outcome, "Download completed");
    rep.finish(outcome, "Download completed");  // a second call sends nothing

    auto events = h.rx.drain();
    // Reads the state of a progress event by its position, and may only be used where a progress
    // event is expected.
    auto kind_at = [&](std::size_t i) { return events.at(i).get_if<BackendEvent::TransferProgress>()->state.kind(); };
    switch (c.ending) {
      case Ending::Success:
      case Ending::CancelAfterLastPausePoint: {
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(kind_at(0), Kind::Done);
        auto* p = events[0].get_if<BackendEvent::TransferProgress>();
        EXPECT_EQ(p->done, 40u);
        EXPECT_EQ(p->total, 50u);
        // The message names the side that changed: an upload changes the remote folder and asks
        // for a refresh, a download changes the local one and carries the given text.
        if (c.direction == TransferDirection::Upload) {
          auto* ok = events[1].get_if<BackendEvent::RemoteOpDone>();
          ASSERT_NE(ok, nullptr);
          EXPECT_TRUE(ok->refresh);
        } else {
          auto* ok = events[1].get_if<BackendEvent::LocalOpDone>();
          ASSERT_NE(ok, nullptr);
          EXPECT_EQ(ok->message, "Download completed");
        }
        break;
      }
      case Ending::CancelSeen: {
        ASSERT_EQ(events.size(), 1u);
        auto* p = events[0].get_if<BackendEvent::TransferProgress>();
        EXPECT_EQ(p->state.kind(), Kind::Cancelled);
        EXPECT_EQ(p->done, 30u);
        EXPECT_EQ(p->total, 50u);
        EXPECT_EQ(p->rate, 0.0);
        break;
      }
      case Ending::Failure: {
        ASSERT_EQ(events.size(), 2u);
        auto* p = events[0].get_if<BackendEvent::TransferProgress>();
        ASSERT_NE(p, nullptr);
        // Each context is put in front of the text below it, so "connection lost" becomes "failed
        // to read reply: connection lost".
        EXPECT_EQ(p->state, TransferState::failed("failed to read reply: connection lost"));
        // An error carries no byte counts, so both are reported as 0.
        EXPECT_EQ(p->done, 0u);
        EXPECT_EQ(p->total, 0u);
        auto* err = events[1].get_if<BackendEvent::Error>();
        ASSERT_NE(err, nullptr);
        EXPECT_EQ(err->message, "Download failed: failed to read reply: connection lost");
        break;
      }
    }
  }
}

// A transfer cut by the end of its connection says why once: the transport's close reason,
// under the frame error that met it (or bare, when the stream could not even open), under
// the transfer's own words.
TEST(TransferReporter, AFailureSaysEachCauseOnce) {
  using quic::detail::LibraryFailure;
  // Builds a failure from the library's error code and lets the caller fill in just the fields
  // that matter for the case.
  auto library = [](int liberr, auto&& adjust) {
    LibraryFailure f;
    f.liberr = liberr;
    adjust(f);
    return f;
  };
  // Pairs a transport failure with the one sentence it must produce. The idle time-out of 120 s,
  // for example, is worded as 120000 ms.
  struct Close {
    const char* name;
    LibraryFailure failure;
    std::string reason;
  } closes[] = {
      {"the server closed it",
       library(NGTCP2_ERR_DRAINING,
               [](LibraryFailure& f) {
                 // The draining code also stands for the stateless reset further down; these
                 // fields are what tells the two apart.
                 f.peer_application = true;
                 f.peer_reason = "test server stopping";
               }),
       "connection closed by peer (code 0: test server stopping)"},
      {"nothing heard for the idle time-out",
       library(NGTCP2_ERR_IDLE_CLOSE, [](LibraryFailure& f) { f.idle_timeout = std::chrono::seconds(120); }),
       "connection lost: idle time-out (120000 ms without a packet from the peer)"},
      {"a stateless reset", library(NGTCP2_ERR_DRAINING, [](LibraryFailure& f) { f.stateless_reset = true; }),
       "connection reset by the peer (it no longer knows the connection)"},
      {"a protocol failure", library(NGTCP2_ERR_PROTO, [](LibraryFailure&) {}),
       std::string("QUIC protocol failure: ") + ngtcp2_strerror(NGTCP2_ERR_PROTO)},
  };
  struct Wrapping {
    const char* name;
    // A plain function pointer is enough here, since the lambdas below capture nothing.
    Error (*wrap)(Error);
    std::string prefix;
  } wrappings[] = {
      {"no stream could open", [](Error e) { return e; }, ""},
      {"a chunk read or write met it",
       [](Error e) { return framing::FrameError(framing::FrameError::Io{std::move(e)}).to_error(); }, "i/o error: "},
  };
  for (const auto& close : closes) {
    const Error transport = quic::detail::close_reason(close.failure).info.error;
    // The transport's own text is checked before it is wrapped, so a wrong word there is not taken
    // for a fault of the reporter.
    ASSERT_EQ(transport.full(), close.reason) << close.name;
    for (const auto& wrapping : wrappings) {
      for (auto direction : {TransferDirection::Upload, TransferDirection::Download}) {
        SCOPED_TRACE(std::string(close.name) + ", " + wrapping.name);
        auto h = Harness::make();
        TransferReporter rep(7, direction, "/srv/a.bin", TransferControl(), h.ctx, h.clock);
        rep.finish(wrapping.wrap(transport), "done");
        auto events = h.rx.drain();
        ASSERT_EQ(events.size(), 2u);
        // With the "i/o error: " wrapping and a stateless reset, the full text is "i/o error:
        // connection reset by the peer (it no longer knows the connection)". The progress state
        // carries exactly this, and the error event puts only the direction in front.
        const std::string text = wrapping.prefix + close.reason;
        const TransferState& state = events[0].get_if<BackendEvent::TransferProgress>()->state;
        EXPECT_EQ(state.kind(), Kind::Failed);
        EXPECT_EQ(state.message(), text);
        EXPECT_EQ(events[1].get_if<BackendEvent::Error>()->message,
                  (direction == TransferDirection::Upload ? "Upload failed: " : "Download failed: ") + text);
      }
    }
  }
}

}  // namespace
}  // namespace orvexa::net
