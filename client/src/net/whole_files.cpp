/*
 * Writes queued files to disk on a thread pool, with at most one job active, and counts and
 * reports those that succeed. push() queues a file and start() posts run() if nothing forbids it;
 * run() works from the front of the queue and unlocks only for the write and its report. It ends
 * on an empty queue, a pause or cancel, a stop or a failure, and clears `running` under the mutex.
 * wait() and drain() rest on that flag and on `wake`. A hold lasts until resume(), a failure for
 * good.
 */
#include "net/whole_files.hpp"

#include "net/local_target.hpp"
#include "net/strand_wakeup.hpp"

#include <asio/post.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace orvexa::net {

namespace {

// `data` points into `buffer`, so the two travel together. Moving the unique_ptr leaves the
// ChunkBuffer where it is, and the span stays valid.
struct QueuedFile {
  std::filesystem::path local;
  std::unique_ptr<ChunkBuffer> buffer;
  std::span<const std::uint8_t> data;
};

// Written buffers kept for the next files; more would only hold memory.
constexpr std::size_t kSpareBuffers = 64;

}  // namespace

// What the task and the pool job share, all under `mutex`.
struct WholeFileWriter::Shared : PoolJobState {
  Shared(asio::thread_pool& p, const asio::any_io_executor& strand, TransferReporter& r, FolderProgress& g)
      : PoolJobState(strand), pool(p), reporter(r), progress(g) {}

  asio::thread_pool& pool;
  TransferReporter& reporter;
  FolderProgress& progress;

  std::deque<QueuedFile> queued;  // the front is written next
  // Sum of the `data` sizes in `queued`, including the file being written right now.
  std::uint64_t queued_bytes = 0;
  std::vector<std::unique_ptr<ChunkBuffer>> spare;
  bool held = false;
  std::optional<Error> failure;

  // Under `mutex`.
  void start(const std::shared_ptr<Shared>& self) {
    // The job captures `self`, so Shared outlives the writer if a job is still running.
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
      // The reference survives the unlocked stretch: push_back() on a deque moves no element, and
      // only this job pops.
      QueuedFile& front = self->queued.front();
      const std::span<const std::uint8_t> data = front.data;
      lock.unlock();
      Status written = write_whole_file(front.local, TransferScope::Folder, data);
      if (written) {
        // No mutex here: `running` is set, so the counters and the reporter belong to the job.
        FolderProgress& progress = self->progress;
        progress.done += data.size();
        ++progress.files;
        self->reporter.chunk_handled(progress.done, progress.total, ChunkPlace::EndOfFile);
      }
      lock.lock();
      // A failed file leaves the queue too. With files of 10, 20 and 30 bytes where the second
      // fails, `done` grows by 10, `files` by 1, and one file of 30 bytes stays queued.
      std::unique_ptr<ChunkBuffer> buffer = std::move(self->queued.front().buffer);
      self->queued.pop_front();
      self->queued_bytes -= data.size();
      if (self->spare.size() < kSpareBuffers) self->spare.push_back(std::move(buffer));
      if (!written) {
        self->failure = std::move(written).error();
        break;
      }
      self->wake.notify(self);
    }
    // Cleared under the same lock that saw the loop end, so a concurrent push() is either picked
    // up by this job or finds `running` false and posts a new one.
    self->running = false;
    self->wake.notify(self);
  }
};

WholeFileWriter::WholeFileWriter(asio::thread_pool& pool, asio::any_io_executor strand, TransferReporter& reporter,
                                 FolderProgress& progress)
    : shared_(std::make_shared<Shared>(pool, strand, reporter, progress)) {}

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
  // A hold counts only once the job has ended, when reporter and progress are the task's again.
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
    // Armed under the mutex, which the job also holds when it notifies, so a file finished in
    // between cannot go unnoticed.
    shared_->wake.arm();
  }
  co_await shared_->wake.sleep();
}

asio::awaitable<Status> WholeFileWriter::drain() {
  Shared& shared = *shared_;
  auto idle = [&shared] { return !shared.running; };
  auto draining = shared.wake.sleep_until(shared.mutex, idle);
  co_await std::move(draining);
  std::lock_guard lock(shared.mutex);
  // The error is copied, not taken: failed() stays true and a second drain() gives it again.
  if (shared.failure) co_return *shared.failure;
  co_return ok_status();
}

asio::awaitable<void> WholeFileWriter::stop() {
  auto stopping = shared_->stop();
  co_await std::move(stopping);
}

}  // namespace orvexa::net
