// The public handles: each call hops onto the endpoint's strand and parks there.

#include "quic/quic.hpp"

#include "quic/detail/async_op.hpp"
#include "quic/detail/connection_core.hpp"
#include "quic/detail/endpoint_core.hpp"

#include <asio/dispatch.hpp>

#include <tuple>

namespace orvexa::quic {

using detail::ConnCore;
using detail::EndpointCore;
using detail::StreamCore;

namespace {

// The endpoint core of either role, running; the server role when `server` is given.
Result<std::shared_ptr<EndpointCore>> start_endpoint_core(asio::ip::udp::socket socket, EndpointOptions options,
                                                          std::optional<tls::QuicServerConfig> server) {
  if (!socket.is_open()) return Error("UDP socket is not open");
  asio::error_code ec;
  socket.local_endpoint(ec);
  if (ec) return Error(ec.message()).context("UDP socket is not bound");
  if (server && !server->credentials) return Error("QUIC server configuration has no TLS credentials");
  auto core = std::make_shared<EndpointCore>(std::move(socket), std::move(options), std::move(server));
  core->start();
  return core;
}

}  // namespace

Result<std::shared_ptr<Endpoint>> Endpoint::client(asio::ip::udp::socket socket, EndpointOptions options) {
  auto core = start_endpoint_core(std::move(socket), std::move(options), std::nullopt);
  if (!core) return std::move(core).error();
  return std::shared_ptr<Endpoint>(new Endpoint(std::move(*core)));
}

Result<std::shared_ptr<Endpoint>> Endpoint::server(asio::ip::udp::socket socket, tls::QuicServerConfig config,
                                                   EndpointOptions options) {
  auto core = start_endpoint_core(std::move(socket), std::move(options), std::move(config));
  if (!core) return std::move(core).error();
  return std::shared_ptr<Endpoint>(new Endpoint(std::move(*core)));
}

Endpoint::~Endpoint() { close(0, ""); }

void Endpoint::close(std::uint64_t code, std::string_view reason) {
  asio::dispatch(core_->strand(), [core = core_, code, r = std::string(reason)] { core->close(code, r); });
}

asio::ip::udp::endpoint Endpoint::local_endpoint() const { return core_->local(); }
bool Endpoint::uses_gso() const { return core_->gso(); }
bool Endpoint::uses_gro() const { return core_->gro(); }

asio::awaitable<Result<std::shared_ptr<Connection>>> Endpoint::connect(asio::ip::udp::endpoint remote,
                                                                       std::string server_name,
                                                                       tls::QuicClientConfig config) {
  auto args = std::make_shared<std::tuple<asio::ip::udp::endpoint, std::string, tls::QuicClientConfig>>(
      remote, std::move(server_name), std::move(config));
  auto core = core_;
  auto start = [core, args](auto op) {
    auto& [to, name, cfg] = *args;
    core->connect(to, std::move(name), std::move(cfg), std::move(op));
  };
  auto wait = detail::on_strand<std::shared_ptr<ConnCore>>(core->strand(), std::move(start));
  auto r = co_await std::move(wait);
  if (!r) co_return std::move(r).error();
  std::shared_ptr<Connection> conn(new Connection(shared_from_this(), std::move(*r)));
  co_return conn;
}

asio::awaitable<Result<std::shared_ptr<Connection>>> Endpoint::accept() {
  auto core = core_;
  auto start = [core](auto op) { core->accept(std::move(op)); };
  auto wait = detail::on_strand<std::shared_ptr<ConnCore>>(core->strand(), std::move(start));
  auto r = co_await std::move(wait);
  if (!r) co_return std::move(r).error();
  std::shared_ptr<Connection> conn(new Connection(shared_from_this(), std::move(*r)));
  co_return conn;
}

Connection::Connection(std::shared_ptr<Endpoint> endpoint, std::shared_ptr<detail::ConnCore> core)
    : endpoint_(std::move(endpoint)),
      core_(std::move(core)),
      authenticated_(core_->authenticated()),
      remote_(core_->remote().endpoint()) {}

Connection::~Connection() { close(0, ""); }

asio::any_io_executor Connection::executor() const { return endpoint_->core_->strand(); }

void Connection::close(std::uint64_t code, std::string_view reason) {
  asio::dispatch(endpoint_->core_->strand(),
                 [core = core_, code, r = std::string(reason)] { core->close_local(code, r); });
}

asio::awaitable<CloseInfo> Connection::closed() {
  auto core = core_;
  auto start = [core](auto op) { core->wait_closed(std::move(op)); };
  auto wait = detail::on_strand<CloseInfo>(endpoint_->core_->strand(), std::move(start));
  auto r = co_await std::move(wait);
  if (!r) {
    CloseInfo info;
    info.error = std::move(r).error();
    co_return info;
  }
  CloseInfo info = std::move(*r);
  co_return info;
}

asio::awaitable<Result<std::shared_ptr<Stream>>> Connection::open_stream() {
  auto core = core_;
  auto start = [core](auto op) { core->open_stream(std::move(op)); };
  auto wait = detail::on_strand<std::shared_ptr<StreamCore>>(endpoint_->core_->strand(), std::move(start));
  auto r = co_await std::move(wait);
  if (!r) co_return std::move(r).error();
  std::shared_ptr<Stream> stream(new Stream(shared_from_this(), std::move(*r)));
  co_return stream;
}

asio::awaitable<Result<std::shared_ptr<Stream>>> Connection::accept_stream() {
  auto core = core_;
  auto start = [core](auto op) { core->accept_stream(std::move(op)); };
  auto wait = detail::on_strand<std::shared_ptr<StreamCore>>(endpoint_->core_->strand(), std::move(start));
  auto r = co_await std::move(wait);
  if (!r) co_return std::move(r).error();
  std::shared_ptr<Stream> stream(new Stream(shared_from_this(), std::move(*r)));
  co_return stream;
}

Stream::Stream(std::shared_ptr<Connection> conn, std::shared_ptr<detail::StreamCore> core)
    : conn_(std::move(conn)), core_(std::move(core)), id_(core_->id) {}

Stream::~Stream() {
  asio::dispatch(conn_->endpoint_->core_->strand(),
                 [conn = conn_->core_, s = core_] { conn->release_stream(s); });
}

asio::awaitable<Result<std::size_t>> Stream::read_some(std::span<std::uint8_t> buf) {
  return detail::on_strand<std::size_t>(conn_->endpoint_->core_->strand(), [conn = conn_->core_, s = core_, buf](auto op) {
    conn->stream_read(s, buf, std::move(op));
  });
}

asio::awaitable<Status> Stream::write_all(std::span<const std::uint8_t> data) {
  return detail::on_strand<Unit>(conn_->endpoint_->core_->strand(), [conn = conn_->core_, s = core_, data](auto op) {
    conn->stream_write(s, data, nullptr, std::move(op));
  });
}

asio::awaitable<Status> Stream::write_shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data) {
  return detail::on_strand<Unit>(conn_->endpoint_->core_->strand(),
                                 [conn = conn_->core_, s = core_, data, owner = std::move(owner)](auto op) mutable {
                                   conn->stream_write(s, data, std::move(owner), std::move(op));
                                 });
}

asio::awaitable<Status> Stream::finish() {
  return detail::on_strand<Unit>(conn_->endpoint_->core_->strand(),
                                 [conn = conn_->core_, s = core_](auto op) { conn->stream_finish(s, std::move(op)); });
}

void Stream::reset(std::uint64_t code) {
  asio::dispatch(conn_->endpoint_->core_->strand(), [conn = conn_->core_, s = core_, code] { conn->stream_reset(s, code); });
}

void Stream::stop_sending(std::uint64_t code) {
  asio::dispatch(conn_->endpoint_->core_->strand(), [conn = conn_->core_, s = core_, code] { conn->stream_stop(s, code); });
}

}  // namespace orvexa::quic
