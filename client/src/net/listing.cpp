// Listing a server folder, searching below one, and watching the shown folder for changes.

#include "framing/frame.hpp"
#include "logging/logging.hpp"
#include "net/remote_backend.hpp"
#include "net/remote_ops.hpp"
#include "net/rpc.hpp"
#include "protocol/debug.hpp"
#include "quic/quic.hpp"

#include <asio/this_coro.hpp>

// GCC 12 pairs Asio's aligned coroutine frame allocation with the frame's sized delete
// once it inlines a coroutine, and warns wrongly; both go through Asio's own allocator.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace orvexa::net {
namespace {

using protocol::Request;
using protocol::Response;

asio::awaitable<void> list_task(ConnectionHandle conn, TaskContext ctx, RemotePath path, bool show_hidden,
                                std::optional<RemotePath> tree_target, std::uint64_t request_number) {
  auto request = Request{Request::ListDir{std::move(path), show_hidden}};
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  if (outcome.ok()) {
    if (auto* listing = outcome->get_if<Response::DirListing>()) {
      ctx.emit(BackendEvent::DirListed{std::move(listing->canonical_path), std::move(listing->entries),
                                       std::move(tree_target), request_number});
      co_return;
    }
  }
  ctx.emit(BackendEvent::Error{outcome_text(outcome, unexpected::RESPONSE), request_number, std::move(tree_target)});
}

asio::awaitable<void> search_task(ConnectionHandle conn, TaskContext ctx, RemotePath folder, std::string query) {
  auto request = Request{Request::Search{std::move(folder), query, SEARCH_RESULT_LIMIT}};
  auto exchange = send_rpc(std::move(conn), std::move(request));
  auto outcome = co_await std::move(exchange);
  if (outcome.ok()) {
    if (auto* results = outcome->get_if<Response::SearchResults>()) {
      ctx.emit(BackendEvent::SearchResults{std::move(query), std::move(results->entries)});
      co_return;
    }
  }
  ctx.emit(BackendEvent::Error{outcome_text(outcome, unexpected::RESPONSE), 0, std::nullopt, std::move(query)});
}

// Runs until the server ends the stream, a frame fails, or the task is aborted. Only a
// refusal by the server is worth a log line; every other end is silent.
asio::awaitable<void> watch_task(ConnectionHandle conn, TaskContext ctx, RemotePath path) {
  auto& log = logging::logger("orvexa::net");
  auto opening = conn->open_stream();
  auto opened = co_await std::move(opening);
  if (!opened) co_return;
  // Our only handle: when the task ends, for whatever reason, dropping it resets our
  // side and stops the server's, so the server frees its watcher.
  std::shared_ptr<quic::Stream> stream = std::move(*opened);

  // The sending side stays open for the life of the watch: finishing it tells the server
  // to stop.
  const auto request = Request{Request::WatchDir{std::move(path)}};
  auto writing = framing::write_frame(*stream, request);
  if (auto written = co_await std::move(writing); !written) co_return;

  auto first_read = framing::read_frame<Response>(*stream);
  auto first = co_await std::move(first_read);
  if (!first) co_return;
  if (auto* started = first->get_if<Response::WatchStarted>()) {
    ctx.emit(BackendEvent::WatchStarted{std::move(started->path)});
  } else {
    if (auto* refused = first->get_if<Response::Error>()) log.warn("watch_dir error: {}", refused->message);
    co_return;
  }

  for (;;) {
    auto next_read = framing::read_frame<protocol::WatchEvent>(*stream);
    auto next = co_await std::move(next_read);
    if (!next) break;
    log.debug("watch event: {:?}", *next);
    ctx.emit(BackendEvent::WatchNotification{std::move(*next)});
  }

  // An aborted task may not wait any more; dropping the stream ends it on the wire.
  auto cancellation = co_await asio::this_coro::cancellation_state;
  if (cancellation.cancelled() == asio::cancellation_type::none) {
    auto finishing = stream->finish();
    (void)co_await std::move(finishing);
  }
}

}  // namespace

void RemoteBackend::list_dir(RemotePath path, bool show_hidden, std::optional<RemotePath> tree_target,
                             std::uint64_t request) {
  spawn_with_connection([path = std::move(path), show_hidden, tree_target = std::move(tree_target), request](
                            ConnectionHandle conn, TaskContext ctx) mutable {
    return list_task(std::move(conn), std::move(ctx), std::move(path), show_hidden, std::move(tree_target), request);
  });
}

void RemoteBackend::search(RemotePath folder, std::string query) {
  spawn_with_connection(
      [folder = std::move(folder), query = std::move(query)](ConnectionHandle conn, TaskContext ctx) mutable {
        return search_task(std::move(conn), std::move(ctx), std::move(folder), std::move(query));
      });
}

void RemoteBackend::watch_dir(RemotePath path) {
  start_watch([path = std::move(path)](ConnectionHandle conn, TaskContext ctx) mutable {
    return watch_task(std::move(conn), std::move(ctx), std::move(path));
  });
}

}  // namespace orvexa::net
