/*
 * Turns the close info of an ended connection into a message for the window and, for a loss,
 * clears the backend's slots before that message goes out. watch_for_loss waits for the close,
 * returns quietly when lost_connection_text gives no text, and otherwise has to win the connection
 * slot. Only after winning it does it close the endpoint, abort the folder watch and emit
 * Disconnected.
 */
#include "net/connection_loss.hpp"

#include <fmt/format.h>

#include "quic/quic.hpp"

namespace orvexa::net {

namespace {

using Kind = quic::CloseInfo::Kind;

// " (why)", " (code 7: why)" or nothing, after "closed by the server".
std::string peer_close_detail(const quic::CloseInfo& info) {
  // Transport codes are shown in hex, so code 10 without a reason reads " (transport error 0xa)".
  // A transport close with code 0 falls through to the last line and shows its reason alone, if it
  // has one.
  if (info.kind == Kind::PeerTransport && info.code != 0) {
    return info.reason.empty() ? fmt::format(" (transport error 0x{:x})", info.code)
                               : fmt::format(" (transport error 0x{:x}: {})", info.code, info.reason);
  }
  if (info.code != 0) {
    return info.reason.empty() ? fmt::format(" (code {})", info.code)
                               : fmt::format(" (code {}: {})", info.code, info.reason);
  }
  return info.reason.empty() ? std::string() : fmt::format(" ({})", info.reason);
}

}  // namespace

std::optional<std::string> lost_connection_text(const quic::CloseInfo& info) {
  switch (info.kind) {
    case Kind::Local:
      return std::nullopt;
    case Kind::PeerApplication:
    case Kind::PeerTransport:
      return "Connection lost: closed by the server" + peer_close_detail(info);
    case Kind::IdleTimeout:
      return std::string("Connection lost: the server stopped answering (idle time-out)");
    case Kind::StatelessReset:
      return std::string("Connection lost: the server no longer knows this connection (stateless reset)");
    case Kind::HandshakeTimeout:
    case Kind::Refused:
    case Kind::Failure:
      break;
  }
  return "Connection lost: " + info.error.full();
}

asio::awaitable<void> watch_for_loss(ConnectionHandle conn, EndpointHandle endpoint, LossWatch watch) {
  auto ending = conn->closed();
  const quic::CloseInfo info = co_await std::move(ending);
  std::optional<std::string> text = lost_connection_text(info);
  if (!text) co_return;
  watch.claim->stake();
  // The slot may already hold a newer connection; comparing with `conn` leaves that one in place.
  if (!watch.connection->take_if([&](const ConnectionHandle& held) { return held == conn; })) {
    watch.claim->withdraw();  // a sign-out or a new sign-in took it first and speaks for it
    co_return;
  }
  if (watch.endpoint->take_if([&](const EndpointHandle& held) { return held == endpoint; })) {
    close_endpoint(*endpoint, "connection lost");
  }
  if (auto folder_watch = watch.watch->take()) folder_watch->abort();
  // Sent last, so the slots have been dealt with by the time the window can react, for example
  // with a new sign-in.
  watch.task.emit(BackendEvent::Disconnected{std::move(*text), DisconnectCause::Lost});
}

}  // namespace orvexa::net
