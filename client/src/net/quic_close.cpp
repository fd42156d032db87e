// The one place where the backend closes QUIC objects.
#include "net/remote_backend.hpp"
#include "quic/quic.hpp"

#include <future>

namespace orvexa::net {

void close_connection(quic::Connection& conn, std::string_view reason) { conn.close(0, reason); }

void close_endpoint(quic::Endpoint& endpoint, std::string_view reason) { endpoint.close(0, reason); }

void close_before_shutdown(TaskRuntime& runtime, ConnectionHandle conn, EndpointHandle endpoint,
                           std::string_view reason, std::chrono::milliseconds grace) {
  if (conn) close_connection(*conn, reason);
  if (endpoint) close_endpoint(*endpoint, reason);
  if (!conn) return;
  // The transport completes its parked operations when it processes the close; until then
  // they hold their tasks, and the tasks hold the connection. The endpoint's close was
  // queued behind the connection's on the same strand.
  auto processed = std::make_shared<std::promise<void>>();
  auto done = processed->get_future();
  spawn_detached(runtime.executor(), [conn = std::move(conn), processed]() -> asio::awaitable<void> {
    auto closed = conn->closed();
    (void)co_await std::move(closed);
    processed->set_value();
  });
  done.wait_for(grace);
}

}  // namespace orvexa::net
