#pragma once
// QUIC transport: endpoints, connections and bidirectional streams over ngtcp2 and GnuTLS,
// driven by Asio. Every ngtcp2 call of the project lives in this module.
//
// Threads: each endpoint runs its socket, its connections and their streams on one strand
// of the executor it was made with; the handles below may be used from any thread and any
// coroutine. Every awaitable honours per-operation cancellation (so `timer || op` works)
// and fails promptly once its connection is closed or lost.
//
// Lifetimes: a Stream keeps its Connection alive, a Connection keeps its Endpoint alive.
// Dropping the last handle of
//   - a Stream whose send side was neither finished nor reset resets it (code 0), and one
//     whose receive side has not ended sends STOP_SENDING (code 0);
//   - a Connection closes it with code 0 and no reason;
//   - an Endpoint (its connections hold it too) closes it and its socket with code 0.
//
// With g++ 12, keep capturing lambdas and by-value arguments of coroutines out of co_await
// expressions (make the awaitable in a statement of its own first): it destroys such
// temporaries twice.

#include "error/error.hpp"
#include "framing/byte_stream.hpp"
#include "tls/quic_config.hpp"

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orvexa::quic {

namespace detail {
class EndpointCore;
class ConnCore;
class StreamCore;
}  // namespace detail

class Connection;
class Stream;

// How a connection ended.
struct CloseInfo {
  enum class Kind {
    Local,          // closed by us (close(), a dropped handle, the endpoint closing)
    PeerApplication,  // the peer closed it with an application error code
    PeerTransport,  // the peer closed it with a transport error (TLS alerts included)
    IdleTimeout,    // nothing heard from the peer for the idle time-out
    HandshakeTimeout,
    StatelessReset,  // the peer forgot the connection
    Refused,        // during the handshake, the peer's host said nothing listens on the port
    Failure,        // a local protocol or TLS failure
  };
  Kind kind = Kind::Local;
  std::uint64_t code = 0;
  std::string reason;
  // The error every pending and later operation of the connection fails with.
  Error error{"connection closed"};
};

// Knobs of an endpoint that are not transport tuning.
struct EndpointOptions {
  // The only application protocol offered (client) or accepted (server).
  std::string alpn = std::string(tls::ALPN);
  // Use the Linux UDP offloads (segmentation, coalesced receive, batched receive) when the
  // kernel has them. Off forces one system call per datagram.
  bool udp_offload = true;
};

class Endpoint : public std::enable_shared_from_this<Endpoint> {
 public:
  // A client endpoint on `socket` (bound, non-blocking), driven on a strand of the
  // socket's executor.
  static Result<std::shared_ptr<Endpoint>> client(asio::ip::udp::socket socket, EndpointOptions options = {});
  // A server endpoint: accepts connections that pass `config`.
  static Result<std::shared_ptr<Endpoint>> server(asio::ip::udp::socket socket, tls::QuicServerConfig config,
                                                  EndpointOptions options = {});
  ~Endpoint();
  Endpoint(const Endpoint&) = delete;
  Endpoint& operator=(const Endpoint&) = delete;

  // Opens a connection; completes once the handshake is confirmed (the server has accepted
  // our certificate too). A refused certificate fails with a text holding PeerCheck.failure;
  // a port where nothing listens fails at once with "connection refused by HOST:PORT".
  asio::awaitable<Result<std::shared_ptr<Connection>>> connect(asio::ip::udp::endpoint remote,
                                                               std::string server_name,
                                                               tls::QuicClientConfig config);
  // Server role: the next connection whose handshake completed.
  asio::awaitable<Result<std::shared_ptr<Connection>>> accept();

  // Closes every connection with `code` and `reason`, then the socket. Pending operations
  // fail; later ones fail at once.
  void close(std::uint64_t code, std::string_view reason);

  asio::ip::udp::endpoint local_endpoint() const;

  // Whether the kernel accepted segmentation offload and coalesced receive (for the record).
  bool uses_gso() const;
  bool uses_gro() const;

 private:
  friend class Connection;
  friend class Stream;
  explicit Endpoint(std::shared_ptr<detail::EndpointCore> core) : core_(std::move(core)) {}
  std::shared_ptr<detail::EndpointCore> core_;
};

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Opens a bidirectional stream, waiting while the peer grants no stream credit.
  asio::awaitable<Result<std::shared_ptr<Stream>>> open_stream();
  // The next bidirectional stream the peer opened.
  asio::awaitable<Result<std::shared_ptr<Stream>>> accept_stream();

  // Closes the connection for every handle; the peer sees `code` and `reason`.
  void close(std::uint64_t code, std::string_view reason);
  // Completes when the connection has ended (at once when it already has).
  asio::awaitable<CloseInfo> closed();

  // Server side: the client presented a certificate that was verified. Client side: the
  // server's certificate was verified.
  bool authenticated() const { return authenticated_; }
  asio::ip::udp::endpoint remote_endpoint() const { return remote_; }

  // The strand the connection's transport runs on. A task that spends its time waiting on
  // this connection's streams runs here: its operations then start in place and complete
  // without a hand-off between threads.
  asio::any_io_executor executor() const;

 private:
  friend class Endpoint;
  friend class Stream;
  Connection(std::shared_ptr<Endpoint> endpoint, std::shared_ptr<detail::ConnCore> core);
  std::shared_ptr<Endpoint> endpoint_;
  std::shared_ptr<detail::ConnCore> core_;
  // Copies of what the handshake settled, readable from any thread.
  bool authenticated_;
  asio::ip::udp::endpoint remote_;
};

// One bidirectional stream. Each direction is used by one task at a time.
class Stream final : public framing::ByteReader, public framing::ByteWriter {
 public:
  ~Stream() override;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  std::int64_t id() const { return id_; }

  // At least one byte, or 0 once the peer finished its side; a reset by the peer, a
  // lost connection or a cancellation is an Error.
  asio::awaitable<Result<std::size_t>> read_some(std::span<std::uint8_t> buf) override;
  // Copies `data` into the stream's send buffer, waiting while the buffer holds a whole
  // send window of unacknowledged bytes. A cancelled write may leave a prefix of `data`
  // in the stream. (A cancelled read loses nothing: bytes it already holds are returned.)
  asio::awaitable<Status> write_all(std::span<const std::uint8_t> data) override;
  // As write_all, without the copy: the stream holds a share of `owner` (which keeps `data`
  // alive) until all of `data` is acknowledged, or until a reset, the stream's close or
  // the connection's end lets the bytes go. Flow control and waiting are write_all's.
  asio::awaitable<Status> write_shared(std::shared_ptr<const void> owner, std::span<const std::uint8_t> data) override;
  // Ends the send side after what was written. A peer that stopped reading once it had
  // acknowledged all of that does not make it fail.
  asio::awaitable<Status> finish();
  // Abandons the send side: unsent data is dropped and the peer sees a reset with `code`.
  void reset(std::uint64_t code);
  // Asks the peer to stop sending (STOP_SENDING with `code`); buffered data is dropped.
  void stop_sending(std::uint64_t code);

 private:
  friend class Connection;
  Stream(std::shared_ptr<Connection> conn, std::shared_ptr<detail::StreamCore> core);
  std::shared_ptr<Connection> conn_;
  std::shared_ptr<detail::StreamCore> core_;
  std::int64_t id_;
};

}  // namespace orvexa::quic
