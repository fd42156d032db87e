// Properties, checksums and permission changes of one item, remote or local, and the disk
// space of the server volume. Remote work is one exchange each; local work runs on the
// blocking pool, so a long hash or folder walk never holds up a worker.

#include "local_fs/local_fs.hpp"
#include "net/remote_backend.hpp"
#include "net/remote_ops.hpp"
#include "net/rpc.hpp"

#include <fmt/format.h>

// GCC 12 pairs Asio's aligned coroutine frame allocation with the frame's sized delete
// once it inlines a coroutine, and warns wrongly; both go through Asio's own allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace orvexa::net {

// The mask drops bits that are not permissions, and the format pads to four octal digits: mode
// 0644 with 3 items reads "Updated permissions to 0644 (3 item(s))". Without a count the
// parenthesis is left out, while a count of zero is still printed.
std::string chmod_done_text(std::uint32_t mode, std::optional<std::uint64_t> items) {
  if (!items) return fmt::format("Updated permissions to {:04o}", mode & protocol::PERMISSION_BITS);
  return fmt::format("Updated permissions to {:04o} ({} item(s))", mode & protocol::PERMISSION_BITS, *items);
}

std::string chmod_local_done_text(std::uint32_t mode, std::uint64_t items) {
  return fmt::format("Updated local permissions to {:04o} ({} item(s))", mode & protocol::PERMISSION_BITS, items);
}

namespace {

using protocol::FileProperties;
using protocol::Request;
using protocol::Response;

RemotePath local_event_path(const std::filesystem::path& p) { return RemotePath::from_native(p); }

// Sends nothing to the window itself: a failed exchange and a reply that expect_reply turns down
// both come back as the error. The callers differ in what they do with it: remote_properties_task
// passes it on inside its event, chmod_remote_task drops it.
asio::awaitable<Result<FileProperties>> remote_properties(ConnectionHandle conn, RemotePath path) {
  auto request = Request{Request::Properties{std::move(path)}};
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  auto reply = expect_reply<Response::Properties>(std::move(outcome), unexpected::PROPERTIES);
  if (!reply.ok()) co_return std::move(reply).error();
  co_return std::move(reply->properties);
}

asio::awaitable<void> remote_properties_task(ConnectionHandle conn, TaskContext ctx, RemotePath path) {
  // The path is copied here, not moved, because the event below needs it to tell the window which
  // item the result belongs to.
  auto fetching = remote_properties(std::move(conn), path);
  auto result = co_await std::move(fetching);
  ctx.emit(BackendEvent::PropertiesLoaded{std::move(result), std::move(path), true});
}

// The file system call runs inside the job on the pool, and the coroutine resumes with its result.
// The job takes its own copy of the path, since the event needs the path after the job is done.
asio::awaitable<void> local_properties_task(asio::thread_pool& pool, TaskContext ctx, std::filesystem::path path) {
  auto job = [path] { return local_fs::local_file_properties(path); };
  auto running = detail::on_pool(pool, std::move(job));
  auto result = co_await std::move(running);
  ctx.emit(BackendEvent::PropertiesLoaded{std::move(result), local_event_path(path), false});
}

asio::awaitable<void> remote_checksum_task(ConnectionHandle conn, TaskContext ctx, RemotePath path) {
  auto request = Request{Request::ComputeChecksum{path}};
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  auto reply = expect_reply<Response::Checksum>(std::move(outcome), unexpected::CHECKSUM);
  // The reply is repacked into the value type that the local checksum uses too, so one event
  // serves both sides and its last flag tells them apart. One branch of the conditional runs, so
  // the reply is moved from once.
  Result<ChecksumValue> result =
      reply.ok() ? Result<ChecksumValue>(ChecksumValue{std::move(reply->sha256), reply->bytes_hashed})
                 : Result<ChecksumValue>(std::move(reply).error());
  ctx.emit(BackendEvent::ChecksumComputed{std::move(path), std::move(result), true});
}

asio::awaitable<void> local_checksum_task(asio::thread_pool& pool, TaskContext ctx, std::filesystem::path path) {
  auto job = [path] { return local_fs::local_compute_sha256(path); };
  auto running = detail::on_pool(pool, std::move(job));
  auto hashed = co_await std::move(running);
  // Same repacking as for the remote checksum; a file that cannot be hashed still sends the event,
  // with the error inside.
  Result<ChecksumValue> result = hashed.ok()
                                     ? Result<ChecksumValue>(ChecksumValue{std::move(hashed->hex), hashed->bytes_hashed})
                                     : Result<ChecksumValue>(std::move(hashed).error());
  ctx.emit(BackendEvent::ChecksumComputed{local_event_path(path), std::move(result), false});
}

// Changes the mode, reports it, then fetches the properties again in a second exchange. An Error
// ends the task before the refresh, so the window never gets both an Error and a RemoteOpDone from
// one call.
asio::awaitable<void> chmod_remote_task(ConnectionHandle conn, TaskContext ctx, RemotePath path, std::uint32_t mode,
                                        bool recursive) {
  auto request = Request{Request::Chmod{path, mode, recursive}};
  // The connection handle is copied here because the refresh below needs it again; that second use
  // may move it.
  auto exchange = send_rpc(conn, std::move(request));
  auto outcome = co_await std::move(exchange);
  // Stays empty both when the exchange failed and when the server answered with some other kind of
  // reply, so the one test below covers both cases.
  std::optional<std::string> done;
  if (outcome.ok()) {
    // A server may count the items it changed or just say Ok; both mean success.
    if (auto* summary = outcome->get_if<Response::OpSummary>()) done = chmod_done_text(mode, summary->items_processed);
    if (outcome->is<Response::Ok>()) done = chmod_done_text(mode, std::nullopt);
  }
  if (!done) {
    ctx.emit(BackendEvent::Error{outcome_text(outcome, unexpected::CHMOD)});
    co_return;
  }
  // Sent before the refresh, so the message does not wait for the second exchange and stands even
  // if that one fails.
  ctx.emit(BackendEvent::RemoteOpDone{std::move(*done), true});
  // The dialog shows the new mode; a failed refresh only leaves the old facts there.
  auto fetching = remote_properties(std::move(conn), path);
  auto props = co_await std::move(fetching);
  if (props.ok()) ctx.emit(BackendEvent::PropertiesLoaded{std::move(props), std::move(path), true});
}

// The local counterpart of chmod_remote_task, with the same order of events: one Error and nothing
// more, or LocalOpDone followed by the new properties if they can be read.
asio::awaitable<void> chmod_local_task(asio::thread_pool& pool, TaskContext ctx, std::filesystem::path path,
                                       std::uint32_t mode) {
  auto change = [path, mode] { return local_fs::local_chmod(path, mode); };
  auto changing = run_blocking(pool, std::move(change));
  auto joined = co_await std::move(changing);
  // There are two results to check, one inside the other. The outer one fails when the pool job
  // itself did not complete, the inner one when the job ran but the mode could not be changed. The
  // inner value may be read only after both checks.
  if (!joined.ok()) {
    ctx.emit(BackendEvent::Error{joined.error().full()});
    co_return;
  }
  if (!joined->ok()) {
    ctx.emit(BackendEvent::Error{fmt::format("Failed to update permissions: {}", joined->error().full())});
    co_return;
  }
  ctx.emit(BackendEvent::LocalOpDone{chmod_local_done_text(mode, joined->value())});
  // The facts are read back from disk, not derived from the requested mode, so the window shows
  // what the file system holds now.
  auto job = [path] { return local_fs::local_file_properties(path); };
  auto running = detail::on_pool(pool, std::move(job));
  auto props = co_await std::move(running);
  if (props.ok()) ctx.emit(BackendEvent::PropertiesLoaded{std::move(props), local_event_path(path), false});
}

asio::awaitable<void> disk_usage_task(ConnectionHandle conn, TaskContext ctx, RemotePath path) {
  auto request = Request{Request::DiskUsage{std::move(path)}};
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  // The sidebar simply keeps what it showed when this fails.
  if (!outcome.ok()) co_return;
  // A reply of another kind is dropped as quietly as a failed exchange. The event carries no path,
  // which is why the request could take it by move.
  if (auto* usage = outcome->get_if<Response::DiskUsage>()) ctx.emit(BackendEvent::DiskUsageLoaded{usage->info});
}

}  // namespace

void RemoteBackend::fetch_remote_properties(RemotePath path) {
  spawn_with_connection([path = std::move(path)](ConnectionHandle conn, TaskContext ctx) mutable {
    return remote_properties_task(std::move(conn), std::move(ctx), std::move(path));
  });
}

void RemoteBackend::fetch_local_properties(std::filesystem::path path) {
  // The pool is captured by address because a thread pool cannot be copied. It belongs to the
  // runtime, so the runtime must outlive the task; the backend's destructor shuts the runtime down
  // before releasing it.
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), path = std::move(path)]() mutable {
    return local_properties_task(*pool, std::move(ctx), std::move(path));
  });
}

void RemoteBackend::compute_remote_checksum(RemotePath path) {
  spawn_with_connection([path = std::move(path)](ConnectionHandle conn, TaskContext ctx) mutable {
    return remote_checksum_task(std::move(conn), std::move(ctx), std::move(path));
  });
}

void RemoteBackend::compute_local_checksum(std::filesystem::path path) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), path = std::move(path)]() mutable {
    return local_checksum_task(*pool, std::move(ctx), std::move(path));
  });
}

void RemoteBackend::chmod_remote(RemotePath path, std::uint32_t mode, bool recursive) {
  // Here the recursive flag goes to the server with the request, unlike in chmod_local, which
  // leaves it out of its closure.
  spawn_with_connection([path = std::move(path), mode, recursive](ConnectionHandle conn, TaskContext ctx) mutable {
    return chmod_remote_task(std::move(conn), std::move(ctx), std::move(path), mode, recursive);
  });
}

void RemoteBackend::chmod_local(std::filesystem::path path, std::uint32_t mode, bool /*recursive*/) {
  spawn([pool = &runtime_->blocking_pool(), ctx = task_context(), path = std::move(path), mode]() mutable {
    return chmod_local_task(*pool, std::move(ctx), std::move(path), mode);
  });
}

void RemoteBackend::fetch_disk_usage(RemotePath path) {
  spawn_with_connection([path = std::move(path)](ConnectionHandle conn, TaskContext ctx) mutable {
    return disk_usage_task(std::move(conn), std::move(ctx), std::move(path));
  });
}

}  // namespace orvexa::net
