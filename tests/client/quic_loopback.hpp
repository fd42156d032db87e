#pragma once
// A QUIC server and a signed-in client connection on loopback, for tests of exchanges.
// The server runs on a runtime of its own with one thread (so handlers never race each
// other) and answers every stream a client opens with a handler given by the test, each
// stream in a task of its own. Certificates come from the throw-away test PKI; the client
// accepts any server certificate (trust is not what these tests are about).

#include "net/runtime.hpp"
#include "quic/quic.hpp"
#include "scratch_dir.hpp"
#include "test_pki.hpp"

#include <asio/co_spawn.hpp>
#include <asio/ip/udp.hpp>
#include <asio/this_coro.hpp>

#include <gnutls/gnutls.h>
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace orvexa::net::testing {

using StreamHandler = std::function<asio::awaitable<void>(std::shared_ptr<quic::Stream>)>;

inline asio::ip::udp::socket bound_loopback_socket(const asio::any_io_executor& ex) {
  asio::ip::udp::socket socket(ex, asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  socket.non_blocking(true);
  return socket;
}

inline std::shared_ptr<tls::Credentials> allocate_credentials() {
  gnutls_certificate_credentials_t creds = nullptr;
  if (gnutls_certificate_allocate_credentials(&creds) != 0) throw std::runtime_error("gnutls credentials");
  return std::make_shared<tls::Credentials>(creds);
}

class LoopbackServer {
 public:
  explicit LoopbackServer(StreamHandler handler) : handler_(std::move(handler)) {
    test_support::write_server_pki(pki_.path());
    auto creds = allocate_credentials();
    auto cert = (pki_ / "server.crt").string(), key = (pki_ / "server.key").string();
    if (gnutls_certificate_set_x509_key_file(creds->get(), cert.c_str(), key.c_str(), GNUTLS_X509_FMT_PEM) < 0) {
      throw std::runtime_error("server certificate");
    }
    tls::QuicServerConfig config;
    config.credentials = std::move(creds);
    config.allow_unauthenticated = true;
    config.verify_client = [](gnutls_session_t) { return tls::PeerCheck{true, false, ""}; };
    auto ep = quic::Endpoint::server(bound_loopback_socket(runtime_->executor()), std::move(config));
    if (!ep) throw std::runtime_error(ep.error().full());
    endpoint_ = std::move(*ep);
    spawn_detached(runtime_->executor(), [this, ep = endpoint_, handler = handler_, ex = runtime_->executor()]() -> asio::awaitable<void> {
      for (;;) {
        auto conn = co_await ep->accept();
        if (!conn) {
          accept_loop_done_.set_value();
          co_return;
        }
        {
          std::lock_guard lock(mutex_);
          if (!first_connection_set_) {
            first_connection_set_ = true;
            first_connection_.set_value(*conn);
          }
        }
        spawn_detached(ex, [conn = std::move(*conn), handler, ex]() -> asio::awaitable<void> {
          for (;;) {
            auto stream = co_await conn->accept_stream();
            if (!stream) co_return;
            spawn_detached(ex, [handler, stream = std::move(*stream)]() { return handler(stream); });
          }
        });
      }
    });
  }

  ~LoopbackServer() {
    endpoint_->close(0, "test over");
    // The accept loop holds the endpoint; let it see the close before the runtime stops.
    accept_loop_done_.get_future().wait_for(std::chrono::seconds(20));
    runtime_->shutdown();
  }

  asio::ip::udp::endpoint address() const { return endpoint_->local_endpoint(); }

  // The server's side of the first connection accepted.
  std::shared_ptr<quic::Connection> first_connection() { return first_connection_future_.get(); }

  // Waits (bounded) for how the server's side of `conn` ended.
  quic::CloseInfo wait_closed(std::shared_ptr<quic::Connection> conn) {
    auto info = std::make_shared<std::promise<quic::CloseInfo>>();
    auto f = info->get_future();
    spawn_detached(runtime_->executor(), [info, conn]() -> asio::awaitable<void> {
      auto closed = conn->closed();
      info->set_value(co_await std::move(closed));
    });
    if (f.wait_for(std::chrono::seconds(20)) != std::future_status::ready) throw std::runtime_error("never closed");
    return f.get();
  }

 private:
  // First, so it is destroyed last: everything below may hold objects of its io_context.
  std::unique_ptr<TaskRuntime> runtime_ = std::move(TaskRuntime::start(1, 1)).value();
  std::mutex mutex_;
  std::promise<void> accept_loop_done_;
  bool first_connection_set_ = false;
  std::promise<std::shared_ptr<quic::Connection>> first_connection_;
  std::shared_future<std::shared_ptr<quic::Connection>> first_connection_future_ = first_connection_.get_future().share();
  StreamHandler handler_;
  test_support::ScratchDir pki_;
  std::shared_ptr<quic::Endpoint> endpoint_;
};

// A client endpoint and connection made on `ex`, to `server`.
struct LoopbackClient {
  std::shared_ptr<quic::Endpoint> endpoint;
  std::shared_ptr<quic::Connection> connection;

  static LoopbackClient connect(const asio::any_io_executor& ex, asio::ip::udp::endpoint server) {
    auto ep = quic::Endpoint::client(bound_loopback_socket(ex));
    if (!ep) throw std::runtime_error(ep.error().full());
    tls::QuicClientConfig config;
    config.credentials = allocate_credentials();
    config.verify_server = [](gnutls_session_t, std::string_view) { return tls::PeerCheck{true, true, ""}; };
    std::promise<Result<std::shared_ptr<quic::Connection>>> done;
    spawn_detached(ex, [&]() -> asio::awaitable<void> {
      auto attempt = (*ep)->connect(server, "localhost", std::move(config));
      done.set_value(co_await std::move(attempt));
    });
    auto conn = done.get_future().get();
    if (!conn) throw std::runtime_error(conn.error().full());
    return LoopbackClient{std::move(*ep), std::move(*conn)};
  }
};

}  // namespace orvexa::net::testing
