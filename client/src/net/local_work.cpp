// The local pane's disk work on the blocking pool: listings, file operations, pasted paths,
// the checks before an upload and an enrollment, and the window's own file writes. Each
// sends one event when it ends (the writes send none), so a slow disk only delays that event.

#include "local_fs/local_fs.hpp"
#include "net/remote_backend.hpp"
#include "net/serial_writes.hpp"
#include "tls/cert_bundle.hpp"
#include "variant/overloaded.hpp"

#include <asio/post.hpp>

#include <fmt/format.h>

#include <system_error>
#include <variant>

// GCC 12 pairs Asio's aligned coroutine frame allocation with the frame's sized delete
// once it inlines a coroutine, and warns wrongly; both go through Asio's own allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace orvexa::net {
namespace {

namespace fs = std::filesystem;

// Turns the Status of a single-item operation into the count that LocalOp results carry.
Result<std::size_t> one_done(Status status) {
  if (!status.ok()) return std::move(status).error();
  return std::size_t{1};
}

}  // namespace

// Since fs::status follows links, a link to a folder counts as Folder and a dangling link as
// Missing. An item whose status cannot be read is Missing too.
UploadSource check_upload_source(fs::path path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  UploadSource source{std::move(path), UploadSource::Kind::Missing, 0};
  if (ec || !fs::exists(status)) return source;
  if (fs::is_directory(status)) {
    source.kind = UploadSource::Kind::Folder;
  } else if (fs::is_regular_file(status)) {
    source.kind = UploadSource::Kind::File;
    // The path parameter was moved into source above, so the size is asked through source.path. On
    // an error file_size returns the largest value of its type, which must not pass for a length;
    // the item then stays a File of size 0.
    const auto size = fs::file_size(source.path, ec);
    source.size = ec ? 0 : size;
  } else {
    source.kind = UploadSource::Kind::Other;
  }
  return source;
}

// Each alternative of LocalOp needs a handler here, or the visit does not compile.
Result<std::size_t> run_local_op(const LocalOp& op) {
  return std::visit(
      Overloaded{
          [](const local_op::CreateFolder& o) -> Result<std::size_t> {
            std::error_code ec;
            // A folder that already exists is no error for create_directories, so it also counts
            // as one item handled.
            fs::create_directories(o.target, ec);
            if (ec) return local_fs::io_error(ec);
            return std::size_t{1};
          },
          [](const local_op::CreateFile& o) { return one_done(local_fs::create_local_file(o.target)); },
          [](const local_op::Rename& o) { return one_done(local_fs::rename_local(o.from, o.to)); },
          [](const local_op::Delete& o) { return local_fs::delete_local(o.paths); },
          [](const local_op::Copy& o) { return local_fs::copy_local_items(o.sources, o.folder); },
          [](const local_op::Move& o) { return local_fs::move_local_items(o.sources, o.folder); },
          [](const local_op::RemoveTree& o) -> Result<std::size_t> {
            std::error_code ignored;
            // The count includes the folder itself: one holding two files gives 3, and one already
            // gone gives 0.
            return static_cast<std::size_t>(fs::remove_all(o.folder, ignored));
          },
      },
      op);
}

// An empty runner brings back the default, since run_local_op tests local_ops_ at each call.
void RemoteBackend::set_local_op_runner(LocalOpRunner runner) { local_ops_ = std::move(runner); }

void RemoteBackend::list_local_dir(fs::path path, bool show_hidden, std::uint64_t request) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), path = std::move(path), show_hidden,
         request]() mutable -> asio::awaitable<void> {
    // The job copies path instead of moving it, because the event below returns the folder as it
    // was asked for, even when the listing failed.
    auto job = [path, show_hidden] { return local_fs::list_local_dir(path, show_hidden); };
    auto listing = detail::on_pool(*pool, std::move(job));
    auto result = co_await std::move(listing);
    ctx.emit(BackendEvent::LocalListed{std::move(path), std::move(result), request});
  });
}

void RemoteBackend::run_local_op(std::uint64_t id, LocalOp op) {
  // The runner is chosen and copied at the call, so replacing it later does not affect an
  // operation already handed over. The net:: is needed because this method's own name hides the
  // free function.
  LocalOpRunner runner = local_ops_ ? local_ops_ : LocalOpRunner(&net::run_local_op);
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), id, op = std::move(op),
         runner = std::move(runner)]() mutable -> asio::awaitable<void> {
    auto job = [op = std::move(op), runner = std::move(runner)] { return runner(op); };
    auto running = detail::on_pool(*pool, std::move(job));
    auto outcome = co_await std::move(running);
    ctx.emit(BackendEvent::LocalOpFinished{id, std::move(outcome)});
  });
}

void RemoteBackend::read_pasted_paths(std::uint64_t id, std::string text) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), id,
         text = std::move(text)]() mutable -> asio::awaitable<void> {
    auto job = [text = std::move(text)] { return local_fs::parse_pasted_local_paths(text); };
    auto reading = run_blocking(*pool, std::move(job));
    auto paths = co_await std::move(reading);
    // Text that could not be read gives an empty list, so the event still answers this id.
    ctx.emit(BackendEvent::PastedPathsRead{id, paths.ok() ? std::move(*paths) : std::vector<fs::path>{}});
  });
}

void RemoteBackend::check_upload_sources(std::vector<fs::path> paths, RemotePath folder) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), paths = std::move(paths),
         folder = std::move(folder)]() mutable -> asio::awaitable<void> {
    // The results keep the order of paths, and a missing item stays in the list with its kind set
    // to Missing.
    auto job = [paths = std::move(paths)] {
      std::vector<UploadSource> sources;
      sources.reserve(paths.size());
      for (const auto& path : paths) sources.push_back(check_upload_source(path));
      return sources;
    };
    auto checking = run_blocking(*pool, std::move(job));
    auto sources = co_await std::move(checking);
    if (!sources.ok()) co_return;
    ctx.emit(BackendEvent::UploadSourcesChecked{std::move(folder), std::move(*sources)});
  });
}

void RemoteBackend::check_enrollment(fs::path folder) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(),
         folder = std::move(folder)]() mutable -> asio::awaitable<void> {
    auto job = [folder] { return tls::CertBundlePaths::from_dir(folder).exists_for_client(); };
    auto checking = run_blocking(*pool, std::move(job));
    auto enrolled = co_await std::move(checking);
    // A check that itself failed is reported as not enrolled.
    ctx.emit(BackendEvent::EnrollmentChecked{std::move(folder), enrolled.ok() && *enrolled});
  });
}

void RemoteBackend::write_in_background(std::function<void()> write) {
  file_writes_->add(runtime_->blocking_pool(), std::move(write));
}

// Keeps writes in the order they were added, with at most one drain posted at a time. Of three
// writes added in quick succession, the first posts the drain and the other two only join the
// queue.
void SerialWrites::add(asio::thread_pool& pool, std::function<void()> write) {
  std::lock_guard lock(state_->mutex);
  state_->queue.push_back(std::move(write));
  if (state_->running) return;
  state_->running = true;
  asio::post(pool, [state = state_] { drain(*state); });
}

void SerialWrites::drain(State& state) {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(state.mutex);
      if (state.queue.empty()) {
        // Cleared under the same lock that found the queue empty. An add coming just after
        // therefore sees false and posts a new drain, so its write is not left behind.
        state.running = false;
        return;
      }
      // Taking the write out under the lock means it runs once. The lock is released before the
      // write runs, so add never waits for the disk, and a write may itself call add.
      next = std::move(state.queue.front());
      state.queue.pop_front();
    }
    // An exception leaving this loop would keep running set, and later calls to add would then
    // queue writes without posting a drain for them.
    try {
      next();
    } catch (...) {
      // A failed write of the window's files is silent; the next one still runs.
    }
  }
}

// Runs the writes still queued on the calling thread, blocking it, and does not depend on the pool
// starting a drain that was posted.
void SerialWrites::finish() { drain(*state_); }

}  // namespace orvexa::net
