#pragma once
// Internal to the QUIC module: one connection, its ngtcp2 state, TLS session, streams and
// the operations parked on them. Used on the endpoint's strand only.
//
// Its work is split by seam: set-up, input, timers and close (connection_core.cpp), the
// send path (send_path.cpp), the operations of the handles (connection_ops.cpp) and the
// ngtcp2 callbacks (callbacks.cpp), which only record what happened; the recorded work is
// done in process_pending once the library call has returned.

#include "error/error.hpp"
#include "quic/detail/addr.hpp"
#include "quic/detail/async_op.hpp"
#include "quic/detail/pacer.hpp"
#include "quic/detail/stall_watch.hpp"
#include "quic/detail/stream_core.hpp"
#include "quic/detail/tls_session.hpp"
#include "quic/quic.hpp"
#include "tls/quic_config.hpp"

#include <asio/steady_timer.hpp>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvexa::quic::detail {

class EndpointCore;

// The length of every connection ID we issue.
inline constexpr std::size_t kCidLen = 18;

class ConnCore : public std::enable_shared_from_this<ConnCore> {
 public:
  ConnCore(std::shared_ptr<EndpointCore> ep, Strand strand, bool server);
  ~ConnCore();

  Status init_client(const SockAddr& local, const SockAddr& remote, std::string server_name,
                     tls::QuicClientConfig config, const std::string& alpn);
  Status init_server(const SockAddr& local, const SockAddr& remote, const ngtcp2_pkt_hd& hd,
                     const tls::QuicServerConfig& config, const std::string& alpn);

  // Input from the endpoint (strand).
  void on_packet(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts);
  // The peer's host refused a datagram we sent: nothing listens on its port.
  void on_refused();
  void after_input() {
    process_pending();
    flush();
  }
  void flush();
  void schedule_flush();

  // Operations (strand).
  void start_connect(OpPtr<std::shared_ptr<ConnCore>> op);
  void open_stream(OpPtr<std::shared_ptr<StreamCore>> op);
  void accept_stream(OpPtr<std::shared_ptr<StreamCore>> op);
  void wait_closed(OpPtr<CloseInfo> op);
  void close_local(std::uint64_t code, std::string_view reason, std::string_view what = "connection closed");
  void stream_read(const std::shared_ptr<StreamCore>& s, std::span<std::uint8_t> buf, OpPtr<std::size_t> op);
  // `owner`, when set, keeps `data` alive: the stream holds on to it instead of copying.
  void stream_write(const std::shared_ptr<StreamCore>& s, std::span<const std::uint8_t> data,
                    std::shared_ptr<const void> owner, OpPtr<Unit> op);
  void stream_finish(const std::shared_ptr<StreamCore>& s, OpPtr<Unit> op);
  void stream_reset(const std::shared_ptr<StreamCore>& s, std::uint64_t code);
  void stream_stop(const std::shared_ptr<StreamCore>& s, std::uint64_t code);
  void release_stream(const std::shared_ptr<StreamCore>& s);

  bool is_closed() const { return close_info_.has_value(); }
  bool authenticated() const { return peer_check_.authenticated; }
  const SockAddr& remote() const { return remote_; }
  std::vector<ngtcp2_cid> scids() const;
  const std::optional<ngtcp2_cid>& original_dcid() const { return original_dcid_; }

 private:
  friend struct Callbacks;

  // Work noted inside ngtcp2 callbacks, done once the library has returned.
  struct Deferred {
    std::vector<std::shared_ptr<StreamCore>> credit_streams;
    std::uint64_t conn_credit = 0;
    std::size_t bidi_credit = 0;
    std::size_t uni_credit = 0;
    std::vector<std::shared_ptr<StreamCore>> ready_readers;
    std::vector<std::shared_ptr<StreamCore>> wake_writers;
    std::vector<std::shared_ptr<StreamCore>> unblocked;
    std::vector<std::int64_t> closed_streams;
    std::vector<std::int64_t> refuse_uni;
  };

  Status init_tls(bool server, const std::shared_ptr<tls::Credentials>& creds, const std::string& priority,
                  const std::string& alpn);
  void fill_settings(const tls::TransportConfig& tc, ngtcp2_settings& s, ngtcp2_transport_params& p);
  static ngtcp2_callbacks callbacks(bool server);
  static int verify_trampoline(gnutls_session_t session);
  int verify_peer(gnutls_session_t session);

  void process_pending();
  bool write_batch(ngtcp2_tstamp ts, std::size_t quantum);
  std::size_t send_quantum() const;
  ngtcp2_conn_stat conn_stat() const;
  void wait_for_pacer();
  void arm_timer();
  void on_timer(std::uint64_t gen);
  void handle_liberr(int rv);
  void close_stuck();
  void finish(CloseInfo info);
  // The connect's outcome is known: refused datagrams are no longer this connection's news.
  void stop_watching_refusals();
  void send_close_frame(const ngtcp2_connection_close_error& ccerr);
  void enqueue_send(const std::shared_ptr<StreamCore>& s);
  void take_writer_data(StreamCore& s);
  void give_back_rx(StreamCore& s, std::uint64_t bytes);
  // Drops the bytes the application will never read and returns their credit.
  void discard_unread(StreamCore& s);
  Error stream_error(const StreamCore& s, bool for_write) const;
  std::shared_ptr<StreamCore> find_stream(std::int64_t id) const {
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second;
  }

  std::shared_ptr<EndpointCore> ep_;
  Strand strand_;
  const bool server_;
  ngtcp2_conn* conn_ = nullptr;
  TlsSession tls_;
  ngtcp2_crypto_conn_ref conn_ref_{};
  SockAddr local_, remote_;
  std::optional<ngtcp2_cid> original_dcid_;

  std::string server_name_;
  tls::ServerCertVerifier verify_server_;
  tls::ClientCertVerifier verify_client_;
  bool allow_unauthenticated_ = false;
  std::string alpn_;
  std::uint64_t send_window_ = 0;
  std::chrono::milliseconds idle_timeout_{0};
  tls::PeerCheck peer_check_{};
  bool peer_refused_ = false;
  std::string handshake_failure_;  // set by callbacks that refuse the handshake

  asio::steady_timer timer_;
  Pacer pacer_;
  asio::steady_timer pace_timer_;
  bool pace_armed_ = false;
  StallWatch stall_watch_;
  ngtcp2_tstamp armed_expiry_ = UINT64_MAX;  // when the timer fires; UINT64_MAX: not armed
  std::uint64_t timer_gen_ = 0;
  bool flush_posted_ = false;
  bool stateless_reset_ = false;
  bool watching_refusals_ = false;

  std::unordered_map<std::int64_t, std::shared_ptr<StreamCore>> streams_;
  std::deque<std::shared_ptr<StreamCore>> send_queue_;
  std::deque<std::shared_ptr<StreamCore>> incoming_;
  OpPtr<std::shared_ptr<StreamCore>> accept_op_;
  std::deque<OpPtr<std::shared_ptr<StreamCore>>> open_ops_;
  OpPtr<std::shared_ptr<ConnCore>> connect_op_;
  std::vector<OpPtr<CloseInfo>> closed_ops_;
  std::optional<CloseInfo> close_info_;

  Deferred deferred_;
  bool handshake_done_ = false;
  bool handshake_confirmed_ = false;
  bool accepted_queued_ = false;
  bool open_ready_ = false;
  int packets_since_flush_ = 0;

  ngtcp2_path_storage ps_{};
};

}  // namespace orvexa::quic::detail
