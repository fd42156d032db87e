/*
 * Prepares the files of a folder upload ahead of the lanes that send them. One pool job at a time
 * opens files in list order and queues each with its size and first chunk; take_next() empties the
 * queue from the front, restarts the job when there is room and sleeps when nothing is ready. Both
 * sides share one state object guarded by a mutex, and the posted job holds a reference that keeps
 * it alive.
 */
#include "net/read_ahead.hpp"

#include "net/strand_wakeup.hpp"
#include "net/transfer_io.hpp"
#include "text/path_text.hpp"

#include <fmt/format.h>

#include <asio/post.hpp>

#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace orvexa::net {

namespace fs = std::filesystem;

namespace {

// Files opened and not yet taken: enough to cover the lanes, few enough to hold little.
constexpr std::size_t kFilesAhead = 64;

}  // namespace

Result<OpenedLocal> open_local(const fs::path& local, framing::ChunkFrame frame, TransferScope scope) {
  std::error_code ec;
  OpenedLocal out{platform::NativeFile::open_read(local, ec), 0, 0, std::move(frame)};
  if (ec) {
    if (scope == TransferScope::Folder) return detail::system_error(ec);
    return detail::system_error(ec).context(
        fmt::format("failed to open local file {}", text::path_to_utf8(local)));
  }
  out.size = out.file.size(ec);
  if (ec) return detail::system_error(ec);
  // May read less than the whole file, so the count is kept beside the full size.
  out.first = out.file.read_some(out.frame.data(), ec);
  if (ec) return detail::system_error(ec);
  return out;
}

// What the task and the pool job share, all under `mutex` but the list of files.
struct FileReadAhead::Shared : PoolJobState {
  Shared(asio::thread_pool& p, const asio::any_io_executor& strand, framing::ChunkFramePool& f,
         std::vector<fs::path> l)
      : PoolJobState(strand), pool(p), frames(f), files(std::move(l)) {}

  asio::thread_pool& pool;
  framing::ChunkFramePool& frames;
  // Const, so the job can keep a reference to an entry after it lets go of the mutex.
  const std::vector<fs::path> files;

  std::deque<Result<OpenedLocal>> opened;  // files [taken, taken + opened.size())
  std::size_t taken = 0;

  // With 3 taken and 2 waiting, the next to open is index 5. Taking one gives 4 and 1, so the
  // index does not move.
  std::size_t next() const { return taken + opened.size(); }

  // Under `mutex`.
  void start(const std::shared_ptr<Shared>& self) {
    if (running || stopping || next() >= files.size() || opened.size() >= kFilesAhead) return;
    // Set before posting, so a second call cannot post another job.
    running = true;
    asio::post(pool, [self] { run(self); });
  }

  // The pool job: opens files until enough wait or none are left.
  static void run(const std::shared_ptr<Shared>& self) {
    std::unique_lock lock(self->mutex);
    while (!self->stopping && self->next() < self->files.size() && self->opened.size() < kFilesAhead) {
      const fs::path& local = self->files[self->next()];
      // Unlocked during disk work so lanes can go on taking files.
      lock.unlock();
      Result<OpenedLocal> one = open_local(local, self->frames.take(), TransferScope::Folder);
      lock.lock();
      // A failed open is queued too; skipping it would shift the index of every later file.
      self->opened.push_back(std::move(one));
      self->wake.notify(self);
    }
    // Cleared under the same lock as the last loop test, so no start() can slip in between and
    // wrongly see a running job.
    self->running = false;
    self->wake.notify(self);
  }
};

FileReadAhead::FileReadAhead(asio::thread_pool& pool, asio::any_io_executor strand, framing::ChunkFramePool& frames,
                             std::vector<fs::path> files)
    : shared_(std::make_shared<Shared>(pool, strand, frames, std::move(files))) {
  std::lock_guard lock(shared_->mutex);
  shared_->start(shared_);
}

FileReadAhead::~FileReadAhead() = default;

asio::awaitable<std::optional<FileReadAhead::Next>> FileReadAhead::take_next() {
  for (;;) {
    {
      std::lock_guard lock(shared_->mutex);
      if (shared_->stopping || shared_->taken >= shared_->files.size()) co_return std::nullopt;
      if (!shared_->opened.empty()) {
        Next next{shared_->taken, std::move(shared_->opened.front())};
        shared_->opened.pop_front();
        ++shared_->taken;
        shared_->start(shared_);
        co_return next;
      }
      shared_->start(shared_);
      // Armed under the mutex the job needs to push, so its notify cannot come before this.
      shared_->wake.arm();
    }
    co_await shared_->wake.sleep();
  }
}

asio::awaitable<void> FileReadAhead::stop() {
  auto stopping = shared_->stop();
  co_await std::move(stopping);
}

}  // namespace orvexa::net
