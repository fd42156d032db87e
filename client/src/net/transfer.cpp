/*
 * Reports the life of one transfer as events and holds it while paused. Between chunks,
 * pause_point waits out a pause and tells the caller whether to stop, while chunk_handled sends
 * throttled progress with an average rate. A transfer ends through report_cancelled or finish,
 * whose two flags keep the closing events from being sent twice. Time comes through a
 * TransferClock, so the waits and rates follow whichever clock is passed in.
 */
#include "net/transfer.hpp"

#include "logging/logging.hpp"

#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>

namespace orvexa::net {

namespace {

class SystemTransferClock final : public TransferClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
  asio::awaitable<void> sleep(std::chrono::nanoseconds duration) override {
    // The timer runs on the awaiting coroutine's own executor, so the task resumes there and no
    // thread is blocked meanwhile.
    asio::steady_timer timer(co_await asio::this_coro::executor, duration);
    co_await timer.async_wait(asio::use_awaitable);
  }
};

BackendEvent progress_event(TransferState state, std::uint64_t id, std::uint64_t done, std::uint64_t total,
                            double rate) {
  return BackendEvent::TransferProgress{std::move(state), id, done, total, rate};
}

}  // namespace

std::shared_ptr<TransferClock> TransferClock::system() {
  // One stateless instance serves all callers; a function-local static is initialised once even
  // when threads race here.
  static const auto clock = std::make_shared<SystemTransferClock>();
  return clock;
}

// Returns true when the transfer is cancelled. The paused state is sent again on every poll, with
// a rate of 0.
asio::awaitable<bool> wait_if_paused(TransferControl control, EventSender events, RepaintSlot repaint,
                                     std::uint64_t id, std::uint64_t done, std::uint64_t total,
                                     std::shared_ptr<TransferClock> clock) {
  while (control.is_paused()) {
    RemoteBackend::emit_from_task(events, repaint, progress_event(TransferState::paused(), id, done, total, 0.0));
    co_await clock->sleep(PAUSE_POLL_INTERVAL);
    // Checked after each sleep so a cancel ends the wait even if the pause is never lifted; it is
    // noticed after at most about one poll interval.
    if (control.is_cancelled()) co_return true;
  }
  co_return control.is_cancelled();
}

TransferReporter::TransferReporter(std::uint64_t id, TransferDirection direction, std::string label,
                                   TransferControl control, TaskContext ctx, std::shared_ptr<TransferClock> clock)
    : id_(id),
      direction_(direction),
      label_(std::move(label)),
      control_(std::move(control)),
      ctx_(std::move(ctx)),
      clock_(std::move(clock)) {
  // Reads the member, since the parameter `clock` has already been moved from.
  started_ = last_report_ = clock_->now();
}

asio::awaitable<bool> TransferReporter::pause_point(std::uint64_t done, std::uint64_t total) {
  last_done_ = done;
  last_total_ = total;
  auto wait = wait_if_paused(control_, ctx_.events, ctx_.repaint, id_, done, total, clock_);
  co_return co_await std::move(wait);
}

// Moves both marks to now, so time spent before this call counts neither in the rate nor towards
// the report interval.
void TransferReporter::start_clock() { started_ = last_report_ = clock_->now(); }

void TransferReporter::chunk_handled(std::uint64_t done, std::uint64_t total, ChunkPlace place) {
  last_done_ = done;
  last_total_ = total;
  auto now = clock_->now();
  // Only chunks inside the transfer are throttled; any other place reports at once. The counts
  // above are stored even when the report is skipped.
  if (place == ChunkPlace::Inside && now - last_report_ < PROGRESS_MIN_INTERVAL) return;
  double elapsed = std::chrono::duration<double>(now - started_).count();
  // Average since started_, not since the last report: 10,000,000 bytes after 4 s give 2,500,000
  // per second. The lower bound on elapsed time prevents a division by zero.
  double rate = static_cast<double>(done) / std::max(RATE_MIN_ELAPSED_SECS, elapsed);
  progress(TransferState::running(), done, total, rate);
  last_report_ = now;
}

void TransferReporter::report_cancelled(std::uint64_t done, std::uint64_t total) {
  if (cancel_reported_ || finished_) return;
  cancel_reported_ = true;
  progress(TransferState::cancelled(), done, total, 0.0);
}

void TransferReporter::finish(const Result<TransferCounts>& outcome, const std::string& success_message) {
  if (finished_) return;
  finished_ = true;
  // The cancelled state was already the closing event, so neither success nor failure follows it.
  if (cancel_reported_) return;
  bool upload = direction_ == TransferDirection::Upload;
  if (!outcome.ok()) {
    std::string text = outcome.error().full();
    logging::logger("orvexa::net").warn("{} failed for {}: {}", upload ? "upload" : "download", label_, text);
    // A failure sends two events with the same text: the transfer's own state, then a general
    // error.
    progress(TransferState::failed(text), 0, 0, 0.0);
    ctx_.emit(BackendEvent::Error{fmt::format("{} failed: {}", upload ? "Upload" : "Download", text)});
    return;
  }
  progress(TransferState::done(), outcome.value().done, outcome.value().total, 0.0);
  if (upload) {
    ctx_.emit(BackendEvent::RemoteOpDone{success_message, true});
  } else {
    ctx_.emit(BackendEvent::LocalOpDone{success_message});
  }
}

void TransferReporter::progress(TransferState state, std::uint64_t done, std::uint64_t total, double rate) {
  ctx_.emit(progress_event(std::move(state), id_, done, total, rate));
}

}  // namespace orvexa::net
