// The server-side file operations answered by one reply: create, rename, copy, move,
// delete, and packing and unpacking archives.

#include "net/remote_backend.hpp"
#include "net/remote_ops.hpp"
#include "net/rpc.hpp"
#include "text/utf8.hpp"

#include <fmt/format.h>

namespace orvexa::net {

// Reduces the path to its last component for use in a label. "/a/b/./" loses the slash, then the
// dot, then the slash that exposes, and yields "b". "/", "." and a path ending in ".." yield
// nullopt, so the caller picks its own fallback word.
std::optional<std::string> archive_display_name(const RemotePath& path) {
  std::string_view rest = path.view();
  // Trailing separators and "." components do not name anything.
  for (;;) {
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (rest == "." || rest.ends_with("/.")) {
      // Drops only the dot; the next round strips the slash before it, so runs such as "x/././"
      // shrink to "x".
      rest.remove_suffix(1);
      continue;
    }
    break;
  }
  auto slash = rest.rfind('/');
  std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "..") return std::nullopt;
  // The result is for display only: bytes that are not valid UTF-8 may come out changed, while the
  // request carries the path itself.
  return text::to_lossy(last);
}

std::string counted_text(std::string_view label, std::uint64_t items) {
  return fmt::format("{} ({} item(s))", label, items);
}

namespace {

using protocol::Request;
using protocol::Response;

// Sends exactly one event whichever way the exchange ends. The parameters are taken by value
// because the coroutine frame must own them across the wait.
asio::awaitable<void> simple_op_task(ConnectionHandle conn, TaskContext ctx, Request request, std::string label) {
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  if (outcome.ok()) {
    if (outcome->is<Response::Ok>()) {
      ctx.emit(BackendEvent::RemoteOpDone{std::move(label), true});
      co_return;
    }
    // A reply that counts items adds the count to the label: "Copied on server" with 3 items reads
    // "Copied on server (3 item(s))".
    if (auto* summary = outcome->get_if<Response::OpSummary>()) {
      ctx.emit(BackendEvent::RemoteOpDone{counted_text(label, summary->items_processed), true});
      co_return;
    }
  }
  // Reached both when the exchange failed and when the server answered with some other kind of
  // response; outcome_text gets the whole outcome to word either case.
  ctx.emit(BackendEvent::Error{outcome_text(outcome, unexpected::RESPONSE)});
}

}  // namespace

// Common path of the operations below: each supplies a request and the label shown on success. The
// lambda is mutable so it can move its captures into the task, which means it holds a full request
// for one call only.
void RemoteBackend::run_simple_op(protocol::Request request, std::string label) {
  spawn_with_connection(
      [request = std::move(request), label = std::move(label)](ConnectionHandle conn, TaskContext ctx) mutable {
        return simple_op_task(std::move(conn), std::move(ctx), std::move(request), std::move(label));
      });
}

void RemoteBackend::create_dir(RemotePath path) {
  run_simple_op(protocol::Request::CreateDir{std::move(path)}, "Folder created");
}

void RemoteBackend::create_file(RemotePath path) {
  run_simple_op(protocol::Request::CreateFile{std::move(path)}, "File created");
}

void RemoteBackend::rename(RemotePath from, RemotePath to) {
  run_simple_op(protocol::Request::Rename{std::move(from), std::move(to)}, "Renamed successfully");
}

void RemoteBackend::copy(std::vector<RemotePath> sources, RemotePath destination) {
  run_simple_op(protocol::Request::Copy{std::move(sources), std::move(destination)}, "Copied on server");
}

void RemoteBackend::move_items(std::vector<RemotePath> sources, RemotePath destination) {
  run_simple_op(protocol::Request::Move{std::move(sources), std::move(destination)}, "Moved on server");
}

void RemoteBackend::delete_items(std::vector<RemotePath> paths, bool to_trash) {
  // The same flag selects the server's action and the wording, so the two cannot disagree.
  run_simple_op(protocol::Request::Delete{std::move(paths), to_trash}, to_trash ? "Moved to Trash" : "Deleted permanently");
}

void RemoteBackend::compress_remote(std::vector<RemotePath> sources, RemotePath archive) {
  // The label must be built before the next line moves `archive` into the request.
  auto label = fmt::format("Created archive '{}'", archive_display_name(archive).value_or("archive.tar.gz"));
  run_simple_op(protocol::Request::Compress{std::move(sources), std::move(archive)}, std::move(label));
}

void RemoteBackend::extract_remote(RemotePath archive, RemotePath destination) {
  // Formatted first for the same reason as in compress_remote: `archive` is moved from afterwards.
  auto label = fmt::format("Extracted '{}'", archive_display_name(archive).value_or("archive"));
  run_simple_op(protocol::Request::Extract{std::move(archive), std::move(destination)}, std::move(label));
}

}  // namespace orvexa::net
