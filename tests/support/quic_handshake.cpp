/*
 * Performs a real QUIC handshake over loopback UDP sockets and reports how it ended for the client
 * and for the server. One io_context drives both endpoints from a single coroutine: bind, connect,
 * accept, then sort what happened into the outcome. The server's certificate callback is wrapped
 * so that its verdict can be read even when no connection comes out of accept.
 */
#include "quic/quic.hpp"
#include "quic/udp_socket.hpp"
#include "tls_handshake.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <chrono>
#include <mutex>

namespace orvexa::test_support {
namespace {

using namespace asio::experimental::awaitable_operators;
using asio::ip::udp;
using std::chrono::milliseconds;

// Races op against a timer and cancels the loser; nullopt means the time ran out. An error inside
// T still counts as finishing, so callers check twice: first for a value, then for success.
template <typename T>
asio::awaitable<std::optional<T>> within(milliseconds limit, asio::awaitable<T> op) {
  asio::steady_timer timer(co_await asio::this_coro::executor, limit);
  auto race = std::move(op) || timer.async_wait(asio::use_awaitable);
  auto r = co_await std::move(race);
  if (r.index() == 0) co_return std::move(std::get<0>(r));
  co_return std::nullopt;
}

}  // namespace

HandshakeOutcome run_quic_handshake(const tls::QuicClientConfig& client_config,
                                    const tls::QuicServerConfig& server_config, std::string_view server_name) {
  HandshakeOutcome out;
  // The verdict is written on the server endpoint's strand and read here after it finished.
  auto verdict_mutex = std::make_shared<std::mutex>();
  auto verdict = std::make_shared<std::optional<tls::PeerCheck>>();
  tls::QuicServerConfig server_cfg = server_config;
  // The original check runs outside the lock, and its answer is stored and passed on unchanged.
  server_cfg.verify_client = [inner = server_config.verify_client, verdict, verdict_mutex](gnutls_session_t s) {
    tls::PeerCheck check = inner(s);
    std::lock_guard lock(*verdict_mutex);
    *verdict = check;
    return check;
  };

  std::string name(server_name);
  // Declared after the variables the coroutine refers to, so it is destroyed before them, along
  // with a coroutine still suspended.
  asio::io_context io;
  asio::co_spawn(
      io,
      [&]() -> asio::awaitable<void> {
        asio::error_code ec;
        asio::ip::address target = asio::ip::make_address(name, ec);
        bool v6 = !ec && target.is_v6();
        udp::endpoint server_local(v6 ? asio::ip::address(asio::ip::address_v6::loopback())
                                      : asio::ip::address(asio::ip::address_v4::loopback()),
                                   0);
        // Each socket becomes an endpoint before the next is bound: until then it shares
        // addresses, and the client's port-0 bind could be handed the server's port.
        Result<udp::socket> server_socket = tls::bind_tuned_udp_socket(io.get_executor(), server_local);
        if (!server_socket) {
          out.client = out.server = Error("cannot bind loopback sockets");
          co_return;
        }
        auto server = quic::Endpoint::server(std::move(*server_socket), server_cfg);
        Result<udp::socket> client_socket = tls::bind_tuned_udp_socket(
            io.get_executor(), udp::endpoint(v6 ? udp::v6() : udp::v4(), 0));
        if (!client_socket) {
          out.client = out.server = Error("cannot bind loopback sockets");
          co_return;
        }
        auto client = quic::Endpoint::client(std::move(*client_socket));
        if (!server || !client) {
          out.client = out.server = Error("cannot make QUIC endpoints");
          co_return;
        }
        // The server was bound to port 0, so the port to connect to is known only from the
        // endpoint.
        udp::endpoint remote = (*server)->local_endpoint();

        // Awaitables in named variables: g++ 12 destroys some temporaries of co_await
        // expressions twice.
        auto connecting = within(milliseconds(5000), (*client)->connect(remote, name, client_config));
        auto connected = co_await std::move(connecting);
        if (!connected) {
          out.client = Error("connect timed out");
        } else if (!*connected) {
          out.client = connected->error();
        }
        // A refused client never shows up at accept(); a welcome one is already there.
        bool client_ok = connected && *connected;
        auto accepting = within(milliseconds(client_ok ? 5000 : 300), (*server)->accept());
        auto accepted = co_await std::move(accepting);
        std::optional<tls::PeerCheck> check;
        {
          std::lock_guard lock(*verdict_mutex);
          check = *verdict;
        }
        if (accepted && *accepted) {
          // An accepted connection comes first, then the check's refusal, which says more than
          // accept's own error; a timeout without either is last.
          out.client_authenticated = (**accepted)->authenticated();
        } else if (check && !check->accepted) {
          out.server = Error(check->failure);
        } else if (accepted) {
          out.server = accepted->error();
        } else {
          out.server = Error("no connection accepted");
        }
        out.client_check = check;
        (*client)->close(0, "test over");
        (*server)->close(0, "test over");
      },
      asio::detached);
  // Returns as soon as no work is left. The two waits add up to at most 10 seconds, so the 20 are
  // a backstop.
  io.run_for(std::chrono::seconds(20));
  return out;
}

HandshakeTransport quic_transport() { return {"Quic", run_quic_handshake}; }

}  // namespace orvexa::test_support
