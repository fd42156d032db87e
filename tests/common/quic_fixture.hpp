#pragma once
// Shared set-up of the QUIC transport tests: a 4-thread io_context, a throw-away PKI,
// minimal TLS configurations over it, and a loopback UDP relay that can go silent.

#include "quic/quic.hpp"
#include "scratch_dir.hpp"
#include "test_pki.hpp"
#include "text/path_text.hpp"
#include "udp_relay.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/ip/udp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvexa::quic::testing {

using namespace std::chrono_literals;
using asio::ip::udp;
using test_support::loopback_socket;
using test_support::Relay;

inline tls::PeerCheck check_status(unsigned status, int rc) {
  if (rc == 0 && status == 0) return {true, true, ""};
  std::string why = "BadSignature";
  if (status & GNUTLS_CERT_SIGNER_NOT_FOUND) why = "UnknownIssuer";
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) why = "NotValidForName";
  return {false, false, "invalid peer certificate: " + why};
}

inline std::shared_ptr<tls::Credentials> credentials(const std::filesystem::path& ca, const std::filesystem::path& crt,
                                                     const std::filesystem::path& key) {
  gnutls_certificate_credentials_t c = nullptr;
  gnutls_certificate_allocate_credentials(&c);
  auto creds = std::make_shared<tls::Credentials>(c);
  if (!ca.empty() && gnutls_certificate_set_x509_trust_file(c, text::path_to_utf8(ca).c_str(), GNUTLS_X509_FMT_PEM) < 0)
    throw std::runtime_error("bad CA file");
  if (!crt.empty() && gnutls_certificate_set_x509_key_file(c, text::path_to_utf8(crt).c_str(), text::path_to_utf8(key).c_str(), GNUTLS_X509_FMT_PEM) < 0)
    throw std::runtime_error("bad certificate or key");
  return creds;
}

inline tls::TransportConfig test_transport() { return tls::TransportConfig{}; }

// Server config from a folder holding ca.crt, server.crt and server.key.
inline tls::QuicServerConfig server_config(const std::filesystem::path& dir, bool allow_unauthenticated = false,
                                           tls::TransportConfig transport = test_transport()) {
  tls::QuicServerConfig cfg;
  cfg.credentials = credentials(dir / "ca.crt", dir / "server.crt", dir / "server.key");
  cfg.verify_client = [](gnutls_session_t s) {
    unsigned status = 0;
    int rc = gnutls_certificate_verify_peers2(s, &status);
    return check_status(status, rc);
  };
  cfg.allow_unauthenticated = allow_unauthenticated;
  cfg.transport = transport;
  return cfg;
}

// Client config trusting `ca_dir`/ca.crt; presents client.crt of `client_dir` when given.
inline tls::QuicClientConfig client_config(const std::filesystem::path& ca_dir, const std::filesystem::path& client_dir = {},
                                           tls::TransportConfig transport = test_transport()) {
  tls::QuicClientConfig cfg;
  cfg.credentials = client_dir.empty() ? credentials(ca_dir / "ca.crt", {}, {})
                                       : credentials(ca_dir / "ca.crt", client_dir / "client.crt", client_dir / "client.key");
  cfg.verify_server = [](gnutls_session_t s, std::string_view name) {
    unsigned status = 0;
    int rc = gnutls_certificate_verify_peers3(s, std::string(name).c_str(), &status);
    return check_status(status, rc);
  };
  cfg.transport = transport;
  return cfg;
}

// A PKI with one CA, the server bundle and a client certificate.
struct Pki {
  test_support::ScratchDir dir;
  Pki() {
    test_support::write_server_pki(dir.path());
    test_support::write_client_cert(dir.path(), dir.path());
  }
  const std::filesystem::path& path() const { return dir.path(); }
};

class QuicTest : public ::testing::Test {
 protected:
  QuicTest() : work_(asio::make_work_guard(io_)) {
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
  }
  ~QuicTest() override {
    for (auto& e : endpoints_) e->close(0, "test over");
    endpoints_.clear();
    work_.reset();
    for (auto& t : threads_) t.join();
  }

  // Runs `aw` on a strand of its own and waits for it. A hang is a failure, reported after
  // a generous bound rather than blocking the whole suite.
  template <typename T>
  T run(asio::awaitable<T> aw) {
    return run_on(asio::make_strand(io_), std::move(aw));
  }

 public:
  template <typename T, typename Executor>
  static T run_on(Executor ex, asio::awaitable<T> aw) {
    std::promise<T> p;
    auto f = p.get_future();
    // Through a void coroutine: co_spawn's own handler wants default-constructible values.
    asio::co_spawn(ex, [](asio::awaitable<T> aw, std::promise<T>& p) -> asio::awaitable<void> {
      try {
        T v = co_await std::move(aw);
        p.set_value(std::move(v));
      } catch (...) {
        p.set_exception(std::current_exception());
      }
    }(std::move(aw), p), asio::detached);
    if (f.wait_for(120s) != std::future_status::ready) {
      std::fprintf(stderr, "QUIC test hung\n");
      std::abort();
    }
    return f.get();
  }

 protected:
  std::shared_ptr<Endpoint> server(tls::QuicServerConfig cfg, EndpointOptions opts = {}, bool v6 = false) {
    return server(loopback_socket(io_, v6), std::move(cfg), opts);
  }
  std::shared_ptr<Endpoint> client(EndpointOptions opts = {}, bool v6 = false) {
    return client(loopback_socket(io_, v6), opts);
  }
  // On a socket of the test's own making; closed at the end like the others.
  std::shared_ptr<Endpoint> server(udp::socket socket, tls::QuicServerConfig cfg, EndpointOptions opts = {}) {
    auto r = Endpoint::server(std::move(socket), std::move(cfg), opts);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().full());
    endpoints_.push_back(*r);
    return *r;
  }
  std::shared_ptr<Endpoint> client(udp::socket socket, EndpointOptions opts = {}) {
    auto r = Endpoint::client(std::move(socket), opts);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().full());
    endpoints_.push_back(*r);
    return *r;
  }

  // Accepts connections and runs `handler` for every stream the peer opens.
  using StreamHandler = std::function<asio::awaitable<void>(std::shared_ptr<Connection>, std::shared_ptr<Stream>)>;
  void serve(std::shared_ptr<Endpoint> ep, StreamHandler handler) {
    asio::co_spawn(asio::make_strand(io_), accept_loop(std::move(ep), std::make_shared<StreamHandler>(std::move(handler))),
                   asio::detached);
  }

  Result<std::shared_ptr<Connection>> connect(const std::shared_ptr<Endpoint>& client, const std::shared_ptr<Endpoint>& srv,
                                              tls::QuicClientConfig cfg, std::string name = "localhost") {
    return run(client->connect(srv->local_endpoint(), std::move(name), std::move(cfg)));
  }

  asio::io_context io_;

 private:
  // The handler (and what its lambda captured) lives as long as any coroutine it started.
  static asio::awaitable<void> invoke(std::shared_ptr<StreamHandler> h, std::shared_ptr<Connection> c,
                                      std::shared_ptr<Stream> s) {
    auto aw = (*h)(std::move(c), std::move(s));  // not inside co_await: g++ 12 temporaries
    co_await std::move(aw);
  }
  asio::awaitable<void> accept_loop(std::shared_ptr<Endpoint> ep, std::shared_ptr<StreamHandler> handler) {
    for (;;) {
      auto c = co_await ep->accept();
      if (!c) co_return;
      asio::co_spawn(asio::make_strand(io_), stream_loop(*c, handler), asio::detached);
    }
  }
  asio::awaitable<void> stream_loop(std::shared_ptr<Connection> conn, std::shared_ptr<StreamHandler> handler) {
    for (;;) {
      auto s = co_await conn->accept_stream();
      if (!s) co_return;
      asio::co_spawn(asio::make_strand(io_), invoke(handler, conn, *s), asio::detached);
    }
  }

  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::vector<std::thread> threads_;
  std::vector<std::shared_ptr<Endpoint>> endpoints_;
};

}  // namespace orvexa::quic::testing
