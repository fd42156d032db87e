#include "net/write_behind.hpp"

#include "net/transfer_io.hpp"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvexa::net {

// What the task and the pool job share; the fields below `mutex` are guarded by it, and
// `wake` is touched on the strand only.
struct WriteBehind::Shared {
  Shared(asio::thread_pool& p, asio::any_io_executor s, platform::NativeFile& f, TransferReporter& r,
         DownloadProgress& g)
      : pool(p), strand(std::move(s)), file(f), reporter(r), progress(g),
        wake(strand, asio::steady_timer::time_point::max()) {}

  asio::thread_pool& pool;
  asio::any_io_executor strand;
  platform::NativeFile& file;
  TransferReporter& reporter;
  DownloadProgress& progress;
  asio::steady_timer wake;

  std::mutex mutex;
  std::deque<framing::FrameResult<ChunkView>> queued;  // the front is written next
  bool front_checked = true;  // the front chunk passed its pause point (the file's first did)
  bool running = false;
  bool stopping = false;
  bool waiting = false;  // the task sleeps on `wake`
  bool room = false;     // a chunk was written since the task last looked
  std::optional<Stop> stopped;
  std::optional<Error> failure;

  // Under `mutex`: wakes the task if it sleeps.
  void notify(const std::shared_ptr<Shared>& self) {
    if (!waiting) return;
    waiting = false;
    asio::post(strand, [self] { self->wake.cancel(); });
  }

  // Under `mutex`, with the job not running.
  void start(const std::shared_ptr<Shared>& self) {
    if (running || stopping || stopped || queued.empty()) return;
    running = true;
    asio::post(pool, [self] { run(self); });
  }

  // The pool job: writes and reports chunks until there are none, or one must wait.
  static void run(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    while (!self->queued.empty() && !self->stopping) {
      if (!self->front_checked) {
        const TransferControl& control = self->reporter.control();
        if (control.is_paused() || control.is_cancelled()) {
          self->stopped = Stop::Paused;
          break;
        }
        self->front_checked = true;
      }
      const framing::FrameResult<ChunkView>& front = self->queued.front();
      if (!front) {
        self->failure = front.error().to_error();
        self->stopped = Stop::ReadError;
        break;
      }
      const ChunkView view = *front;
      lock.unlock();
      std::error_code ec;
      if (!view.data.empty()) self->file.write_all(view.data, ec);
      if (!ec) {
        DownloadProgress& progress = self->progress;
        progress.file_done += view.data.size();
        self->reporter.chunk_handled(progress.done(), progress.total,
                                     view.eof ? ChunkPlace::EndOfFile : ChunkPlace::Inside);
      }
      lock.lock();
      if (ec) {
        self->failure = detail::system_error(ec);
        self->stopped = Stop::WriteError;
        break;
      }
      self->queued.pop_front();
      self->front_checked = false;
      self->room = true;
      if (view.eof) {
        self->stopped = Stop::Finished;
        break;
      }
      self->notify(self);
    }
    self->running = false;
    self->notify(self);
  }
};

WriteBehind::WriteBehind(asio::thread_pool& pool, asio::any_io_executor strand, platform::NativeFile& file,
                         ChunkRing& ring, TransferReporter& reporter, DownloadProgress& progress)
    : shared_(std::make_shared<Shared>(pool, std::move(strand), file, reporter, progress)), ring_(ring) {}

WriteBehind::~WriteBehind() = default;

bool WriteBehind::has_room() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queued.size() < ChunkRing::kBuffers;
}

void WriteBehind::push(framing::FrameResult<ChunkView> chunk) {
  ++pushed_;
  std::lock_guard lock(shared_->mutex);
  shared_->queued.push_back(std::move(chunk));
  shared_->start(shared_);
}

std::optional<WriteBehind::Stop> WriteBehind::poll() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->stopped && !shared_->running) return shared_->stopped;
  if (shared_->room) {
    shared_->room = false;
    return Stop::Room;
  }
  return std::nullopt;
}

asio::awaitable<WriteBehind::Stop> WriteBehind::wait() {
  for (;;) {
    if (std::optional<Stop> now = poll()) co_return *now;
    {
      std::lock_guard lock(shared_->mutex);
      // Something may have happened since poll() looked.
      if ((shared_->stopped && !shared_->running) || shared_->room) continue;
      shared_->waiting = true;
    }
    asio::error_code ignored;
    co_await shared_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

void WriteBehind::resume() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopped.reset();
  shared_->front_checked = true;
  shared_->start(shared_);
}

const Error& WriteBehind::error() const {
  static const Error none("no write failed");
  return shared_->failure ? *shared_->failure : none;
}

asio::awaitable<void> WriteBehind::stop() {
  for (;;) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->stopping = true;
      if (!shared_->running) break;
      shared_->waiting = true;
    }
    asio::error_code ignored;
    co_await shared_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

}  // namespace orvexa::net
