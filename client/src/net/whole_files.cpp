#include "net/whole_files.hpp"

#include "net/local_target.hpp"

#include <asio/post.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvexa::net {

namespace {

struct QueuedFile {
  std::filesystem::path local;
  std::unique_ptr<ChunkBuffer> buffer;
  std::span<const std::uint8_t> data;
};

// Written buffers kept for the next files; more would only hold memory.
constexpr std::size_t kSpareBuffers = 64;

}  // namespace

// What the task and the pool job share; the fields below `mutex` are guarded by it, and
// `wake` is touched on the strand only.
struct WholeFileWriter::Shared {
  Shared(asio::thread_pool& p, asio::any_io_executor s, TransferReporter& r, FolderProgress& g)
      : pool(p), strand(std::move(s)), reporter(r), progress(g), wake(strand, asio::steady_timer::time_point::max()) {}

  asio::thread_pool& pool;
  asio::any_io_executor strand;
  TransferReporter& reporter;
  FolderProgress& progress;
  asio::steady_timer wake;

  mutable std::mutex mutex;
  std::deque<QueuedFile> queued;  // the front is written next
  std::uint64_t queued_bytes = 0;
  std::vector<std::unique_ptr<ChunkBuffer>> spare;
  bool running = false;
  bool held = false;
  bool stopping = false;
  bool waiting = false;  // the task sleeps on `wake`
  std::uint64_t written = 0;
  std::optional<Error> failure;

  // Under `mutex`: wakes the task if it sleeps.
  void notify(const std::shared_ptr<Shared>& self) {
    if (!waiting) return;
    waiting = false;
    asio::post(strand, [self] { self->wake.cancel(); });
  }

  // Under `mutex`.
  void start(const std::shared_ptr<Shared>& self) {
    if (running || held || stopping || failure || queued.empty()) return;
    running = true;
    asio::post(pool, [self] { run(self); });
  }

  // The pool job: writes and reports files until there are none left.
  static void run(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    const TransferControl& control = self->reporter.control();
    while (!self->queued.empty() && !self->stopping) {
      if (control.is_paused() || control.is_cancelled()) {
        self->held = true;
        break;
      }
      QueuedFile& front = self->queued.front();
      const std::span<const std::uint8_t> data = front.data;
      lock.unlock();
      Status written = write_whole_file(front.local, TransferScope::Folder, data);
      if (written) {
        FolderProgress& progress = self->progress;
        progress.done += data.size();
        ++progress.files;
        self->reporter.chunk_handled(progress.done, progress.total, ChunkPlace::EndOfFile);
      }
      lock.lock();
      std::unique_ptr<ChunkBuffer> buffer = std::move(self->queued.front().buffer);
      self->queued.pop_front();
      self->queued_bytes -= data.size();
      if (self->spare.size() < kSpareBuffers) self->spare.push_back(std::move(buffer));
      if (!written) {
        self->failure = std::move(written).error();
        break;
      }
      ++self->written;
      self->notify(self);
    }
    self->running = false;
    self->notify(self);
  }
};

WholeFileWriter::WholeFileWriter(asio::thread_pool& pool, asio::any_io_executor strand, TransferReporter& reporter,
                                 FolderProgress& progress)
    : shared_(std::make_shared<Shared>(pool, std::move(strand), reporter, progress)) {}

WholeFileWriter::~WholeFileWriter() = default;

void WholeFileWriter::push(std::filesystem::path local, std::unique_ptr<ChunkBuffer> buffer,
                           std::span<const std::uint8_t> data) {
  std::lock_guard lock(shared_->mutex);
  shared_->queued.push_back(QueuedFile{std::move(local), std::move(buffer), data});
  shared_->queued_bytes += data.size();
  shared_->start(shared_);
}

std::size_t WholeFileWriter::queued_files() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queued.size();
}

std::uint64_t WholeFileWriter::queued_bytes() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->queued_bytes;
}

std::unique_ptr<ChunkBuffer> WholeFileWriter::spare_buffer() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->spare.empty()) return std::make_unique<ChunkBuffer>();
  std::unique_ptr<ChunkBuffer> buffer = std::move(shared_->spare.back());
  shared_->spare.pop_back();
  return buffer;
}

bool WholeFileWriter::failed() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->failure.has_value();
}

bool WholeFileWriter::held() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->held && !shared_->running;
}

void WholeFileWriter::resume() {
  std::lock_guard lock(shared_->mutex);
  shared_->held = false;
  shared_->start(shared_);
}

asio::awaitable<void> WholeFileWriter::wait() {
  {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->running) co_return;
    shared_->waiting = true;
  }
  asio::error_code ignored;
  co_await shared_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
}

asio::awaitable<Status> WholeFileWriter::drain() {
  for (;;) {
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->running) {
        if (shared_->failure) co_return *shared_->failure;
        co_return ok_status();
      }
      shared_->waiting = true;
    }
    asio::error_code ignored;
    co_await shared_->wake.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }
}

asio::awaitable<void> WholeFileWriter::stop() {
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
