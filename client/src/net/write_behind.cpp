/*
 * Writes the chunks of one file in order on a thread pool while the task reads ahead. push()
 * queues a chunk or a read error, and run() takes them from the front, unlocked during the write
 * and the report. When it must stop, it records the reason in `stopped`, which keeps start() from
 * posting another job until resume() clears it. poll() and wait() pass that reason, or news of a
 * written chunk, to the task.
 */
#include "net/write_behind.hpp"

#include "net/strand_wakeup.hpp"
#include "net/transfer_io.hpp"

#include <asio/post.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvexa::net {

// What the task and the pool job share, all under `mutex`.
struct WriteBehind::Shared : PoolJobState {
  Shared(asio::thread_pool& p, const asio::any_io_executor& strand, platform::NativeFile& f, TransferReporter& r,
         DownloadProgress& g)
      : PoolJobState(strand), pool(p), file(f), reporter(r), progress(g) {}

  asio::thread_pool& pool;
  platform::NativeFile& file;
  TransferReporter& reporter;
  DownloadProgress& progress;

  std::deque<framing::FrameResult<ChunkView>> queued;  // the front is written next
  // Cleared after each written chunk, so the next one is checked for a pause just before its own
  // write.
  bool front_checked = true;  // the front chunk passed its pause point (the file's first did)
  // A flag, not a count: three chunks written between two polls give a single Room.
  bool room = false;     // a chunk was written since the task last looked
  std::optional<Stop> stopped;
  std::optional<Error> failure;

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
      // A failed read waits its turn in the queue, so the chunks read before it are written and
      // reported first.
      if (!front) {
        self->failure = front.error().to_error();
        self->stopped = Stop::ReadError;
        break;
      }
      // The chunk stays queued during its write, which keeps has_room() from giving away its
      // buffer. With 32 buffers, chunk 32 shares a slot with chunk 0, and the queue drops below 32
      // only after chunk 0 is popped.
      const ChunkView view = *front;
      lock.unlock();
      std::error_code ec;
      // An empty eof chunk skips the write but is still reported as the end of the file.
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
      self->wake.notify(self);
    }
    self->running = false;
    self->wake.notify(self);
  }
};

WriteBehind::WriteBehind(asio::thread_pool& pool, asio::any_io_executor strand, platform::NativeFile& file,
                         ChunkRing& ring, TransferReporter& reporter, DownloadProgress& progress)
    : shared_(std::make_shared<Shared>(pool, strand, file, reporter, progress)), ring_(ring) {}

WriteBehind::~WriteBehind() = default;

bool WriteBehind::has_room() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queued.size() < ChunkRing::kBuffers;
}

void WriteBehind::push(framing::FrameResult<ChunkView> chunk) {
  // Counts failed reads as well, and needs no lock because only the task's side uses it.
  ++pushed_;
  std::lock_guard lock(shared_->mutex);
  shared_->queued.push_back(std::move(chunk));
  shared_->start(shared_);
}

std::optional<WriteBehind::Stop> WriteBehind::poll() {
  std::lock_guard lock(shared_->mutex);
  // Tested before `room`, since the last chunk sets both and Finished must win. The reason is not
  // cleared here, so asking again gives the same answer, while Room is given once.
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
      shared_->wake.arm();
    }
    co_await shared_->wake.sleep();
  }
}

void WriteBehind::resume() {
  std::lock_guard lock(shared_->mutex);
  shared_->stopped.reset();
  // The task has just run the pause point for the front chunk; without this the job would check
  // that chunk a second time.
  shared_->front_checked = true;
  shared_->start(shared_);
}

const Error& WriteBehind::error() const {
  // Gives the caller a valid reference even when nothing failed. `failure` is read without the
  // mutex, so call this once wait() or poll() has returned ReadError or WriteError.
  static const Error none("no write failed");
  return shared_->failure ? *shared_->failure : none;
}

asio::awaitable<void> WriteBehind::stop() {
  auto stopping = shared_->stop();
  co_await std::move(stopping);
}

}  // namespace orvexa::net
