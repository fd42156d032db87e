// The connection core: set-up, input, timers, close, and the work its callbacks deferred.

#include "quic/detail/connection_core.hpp"

#include "quic/detail/close_reason.hpp"
#include "quic/detail/endpoint_core.hpp"
#include "quic/udp_io.hpp"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>
#include <fmt/format.h>

#include <utility>

namespace orvexa::quic::detail {

namespace {

// Receivers acknowledge at least this often while they drain a batch, or the sender stalls.
constexpr int kAckEveryPackets = 32;

// How long a window full of packets nothing will probe for may last before the connection
// is ended: two keep-alive periods, far longer than a recovery takes (which runs a loss timer).
constexpr std::chrono::seconds kStuckLimit{20};

}  // namespace

// ---------------------------------------------------------------------------------------
// Set-up

ConnCore::ConnCore(std::shared_ptr<EndpointCore> ep, Strand strand, bool server)
    : ep_(std::move(ep)), strand_(strand), server_(server), timer_(strand), pace_timer_(strand) {
  // The crypto helpers find the ngtcp2 connection through this reference. It reads conn_ at the
  // time of the call, since conn_ is created only after the TLS session has been given the
  // reference.
  conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnCore*>(ref->user_data)->conn_; };
  conn_ref_.user_data = this;
}

// conn_ is still null when set-up failed before ngtcp2 created the connection.
ConnCore::~ConnCore() {
  if (conn_) ngtcp2_conn_del(conn_);
}

// remote_ must be set before this call, as the loopback test reads it. The send window and idle
// time-out are also kept in members, the latter for the text of a time-out error.
void ConnCore::fill_settings(const tls::TransportConfig& tc, ngtcp2_settings& s, ngtcp2_transport_params& p) {
  ngtcp2_settings_default(&s);
  ngtcp2_transport_params_default(&p);
  s.initial_ts = now_ts();
  s.cc_algo = tc.bbr ? NGTCP2_CC_ALGO_BBR : NGTCP2_CC_ALGO_CUBIC;
  s.max_tx_udp_payload_size = tc.max_udp_payload;
  s.no_pmtud = tc.path_mtu_discovery ? 0 : 1;
  // A loopback link carries datagrams of 64 KiB: the largest one send takes goes out at
  // once instead of probing up from 1452, which cuts the per-packet work (sealing, system
  // calls, acknowledgements) some fortyfold. The peer's max_udp_payload_size still caps it.
  if (tc.large_datagrams_on_loopback && is_loopback(remote_.endpoint().address())) {
    s.max_tx_udp_payload_size = udp::kMaxSendBytes;
    // Without this the library would hold datagrams to its small default size until path MTU
    // discovery raised it, and discovery is turned off just below.
    s.no_tx_udp_payload_size_shaping = 1;
    s.no_pmtud = 1;
  }
  // These are only starting limits. The peer gets more as process_pending hands back the credit
  // gathered by give_back_rx and by closed streams.
  p.initial_max_streams_bidi = tc.max_bidi_streams;
  p.initial_max_streams_uni = tc.max_uni_streams;
  p.initial_max_stream_data_bidi_local = tc.stream_receive_window;
  p.initial_max_stream_data_bidi_remote = tc.stream_receive_window;
  p.initial_max_stream_data_uni = tc.stream_receive_window;
  p.initial_max_data = tc.connection_receive_window;
  p.max_idle_timeout = to_ns(tc.idle_timeout);
  send_window_ = tc.send_window;
  idle_timeout_ = tc.idle_timeout;
}

// GnuTLS takes a plain function, so the object is recovered from the connection reference stored
// with the session.
int ConnCore::verify_trampoline(gnutls_session_t session) {
  return static_cast<ConnCore*>(TlsSession::conn_ref(session)->user_data)->verify_peer(session);
}

// alpn_ is kept because handshake_completed compares the negotiated protocol with it. The session
// refers to conn_ref_, a member, so this object must stay at its address.
Status ConnCore::init_tls(bool server, const std::shared_ptr<tls::Credentials>& creds, const std::string& priority,
                          const std::string& alpn) {
  alpn_ = alpn;
  return tls_.init(server, creds, priority, alpn_, &conn_ref_, &ConnCore::verify_trampoline);
}

// The addresses, the name and the verifier are stored first because fill_settings and verify_peer
// read them. Any failure returns before the connection is usable.
Status ConnCore::init_client(const SockAddr& local, const SockAddr& remote, std::string server_name,
                             tls::QuicClientConfig config, const std::string& alpn) {
  local_ = local;
  remote_ = remote;
  server_name_ = std::move(server_name);
  verify_server_ = std::move(config.verify_server);
  if (Status st = init_tls(false, config.credentials, config.priority, alpn); !st) return st;
  if (Status st = tls_.set_server_name(server_name_); !st) return st;

  // The client has to invent the server's connection id for its first packet, and the initial keys
  // are derived from it; the server then replaces it with one of its own.
  ngtcp2_cid dcid, scid;
  dcid.datalen = kCidLen;
  scid.datalen = kCidLen;
  random_bytes(dcid.data, kCidLen);
  random_bytes(scid.data, kCidLen);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(config.transport, settings, params);
  ngtcp2_path path{{local_.get(), local_.len}, {remote_.get(), remote_.len}, nullptr};
  ngtcp2_callbacks cb = callbacks(false);
  int rv = ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings, &params, nullptr,
                                  this);
  if (rv != 0) return Error(fmt::format("failed to create QUIC connection: {}", ngtcp2_strerror(rv)));
  // The crypto callbacks work on this handle, so it must be set before the first packet is written
  // or read.
  ngtcp2_conn_set_tls_native_handle(conn_, tls_.get());
  ngtcp2_conn_set_keep_alive_timeout(conn_, to_ns(config.transport.keep_alive));
  return ok_status();
}

// hd is the header of the client's first packet. Its source id becomes the id we send to, and a
// fresh random scid becomes ours.
Status ConnCore::init_server(const SockAddr& local, const SockAddr& remote, const ngtcp2_pkt_hd& hd,
                             const tls::QuicServerConfig& config, const std::string& alpn) {
  local_ = local;
  remote_ = remote;
  verify_client_ = config.verify_client;
  allow_unauthenticated_ = config.allow_unauthenticated;
  if (Status st = init_tls(true, config.credentials, config.priority, alpn); !st) return st;
  tls_.request_client_certificate(allow_unauthenticated_);

  ngtcp2_cid scid;
  scid.datalen = kCidLen;
  random_bytes(scid.data, kCidLen);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(config.transport, settings, params);
  // The client compares this transport parameter with the id it first sent to, and ends the
  // handshake if they differ.
  params.original_dcid = hd.dcid;
  original_dcid_ = hd.dcid;
  ngtcp2_path path{{local_.get(), local_.len}, {remote_.get(), remote_.len}, nullptr};
  ngtcp2_callbacks cb = callbacks(true);
  int rv = ngtcp2_conn_server_new(&conn_, &hd.scid, &scid, &path, hd.version, &cb, &settings, &params, nullptr, this);
  if (rv != 0) return Error(fmt::format("failed to create QUIC connection: {}", ngtcp2_strerror(rv)));
  ngtcp2_conn_set_tls_native_handle(conn_, tls_.get());
  ngtcp2_conn_set_keep_alive_timeout(conn_, to_ns(config.transport.keep_alive));
  return ok_status();
}

// The vector is sized by the count first, then cut to the number of ids actually written.
std::vector<ngtcp2_cid> ConnCore::scids() const {
  std::vector<ngtcp2_cid> out(ngtcp2_conn_get_num_scid(conn_));
  out.resize(ngtcp2_conn_get_scid(conn_, out.data()));
  return out;
}

// Runs inside the TLS handshake, by way of verify_trampoline; a non-zero return aborts it. With no
// verifier set, a peer that presents a certificate is refused. A client without one is accepted
// only if allow_unauthenticated_ is true. The result stays in peer_check_.
int ConnCore::verify_peer(gnutls_session_t session) {
  unsigned count = TlsSession::peer_certificate_count(session);
  if (server_) {
    if (count == 0) {
      // Only requested, not required: an anonymous client (enrollment).
      peer_check_ = tls::PeerCheck{allow_unauthenticated_, false, allow_unauthenticated_ ? "" : "client presented no certificate"};
    } else if (verify_client_) {
      peer_check_ = verify_client_(session);
    } else {
      peer_check_ = tls::PeerCheck{false, false, "no client certificate verifier configured"};
    }
  } else if (verify_server_) {
    peer_check_ = verify_server_(session, server_name_);
  } else {
    peer_check_ = tls::PeerCheck{false, false, "no server certificate verifier configured"};
  }
  if (peer_check_.accepted) return 0;
  // The flag and text outlive the handshake so that handle_liberr can report why the peer was
  // refused; the text must not be empty, as it becomes the error message.
  peer_refused_ = true;
  if (peer_check_.failure.empty()) peer_check_.failure = "invalid peer certificate";
  return GNUTLS_E_CERTIFICATE_ERROR;
}

// ---------------------------------------------------------------------------------------
// Input, timers, close

void ConnCore::on_packet(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts) {
  if (is_closed()) return;
  // Handling an error can end in finish, which unregisters the connection and may drop the last
  // other reference while this call is still running.
  auto keep = shared_from_this();
  ngtcp2_path path{{local_.get(), local_.len}, {const_cast<sockaddr*>(from.get()), from.len}, nullptr};
  ngtcp2_pkt_info pi{};
  int rv = ngtcp2_conn_read_pkt(conn_, &path, &pi, data, len, ts);
  if (rv != 0) return handle_liberr(rv);
  // process_pending sets the count back to 0, so the limit applies to packets read since the last
  // time deferred work was done.
  if (++packets_since_flush_ >= kAckEveryPackets) after_input();
}

// While the connect waits, nothing can answer it: it fails now rather than at its time-out.
// A report read after the handshake is a stray one and changes nothing; a path that stays
// dead ends the connection by the idle time-out.
void ConnCore::on_refused() {
  if (is_closed() || !pending(connect_op_)) return;
  CloseInfo info;
  info.kind = CloseInfo::Kind::Refused;
  info.error = Error(fmt::format("connection refused by {}", to_text(remote_.endpoint())));
  finish(std::move(info));
}

// Both finish and process_pending may call this; the flag pairs each watch with a single unwatch.
void ConnCore::stop_watching_refusals() {
  if (!watching_refusals_) return;
  watching_refusals_ = false;
  ep_->unwatch_refusals();
}

// Collects what is known of the failure, lets close_reason judge it, sends the chosen frame and
// then finishes. The frame must go first, since finish takes the connection off the endpoint.
void ConnCore::handle_liberr(int rv) {
  if (is_closed()) return;
  LibraryFailure failure;
  failure.liberr = rv;
  if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
    ngtcp2_connection_close_error peer;
    ngtcp2_conn_get_connection_close_error(conn_, &peer);
    failure.peer_application = peer.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
    failure.peer_code = peer.error_code;
    // The reason bytes belong to ngtcp2 and need not end in a zero, so they are copied by length.
    if (peer.reason) failure.peer_reason.assign(reinterpret_cast<const char*>(peer.reason), peer.reasonlen);
  }
  failure.stateless_reset = stateless_reset_;
  failure.peer_refused = peer_refused_;
  failure.peer_failure = peer_check_.failure;
  failure.handshake_failure = handshake_failure_;
  failure.tls_alert = ngtcp2_conn_get_tls_alert(conn_);
  failure.idle_timeout = idle_timeout_;

  CloseReason reason = close_reason(failure);
  ngtcp2_connection_close_error ccerr;
  switch (reason.frame) {
    case CloseFrame::None:
      break;
    case CloseFrame::TlsAlert:
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, reason.alert, nullptr, 0);
      send_close_frame(ccerr);
      break;
    case CloseFrame::LibraryError:
      ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
      send_close_frame(ccerr);
      break;
  }
  finish(std::move(reason.info));
}

// Writing a close frame puts ngtcp2 in its closing period, so a second call returns at the check,
// as does one after the peer has closed. The datagram goes to the remote address that ngtcp2
// writes into ps.
void ConnCore::send_close_frame(const ngtcp2_connection_close_error& ccerr) {
  if (!conn_ || ngtcp2_conn_is_in_closing_period(conn_) || ngtcp2_conn_is_in_draining_period(conn_)) return;
  ngtcp2_path_storage ps;
  ngtcp2_path_storage_zero(&ps);
  ngtcp2_pkt_info pi{};
  std::uint8_t buf[1500];
  ngtcp2_ssize n = ngtcp2_conn_write_connection_close(conn_, &ps.path, &pi, buf, sizeof buf, &ccerr, now_ts());
  if (n > 0) {
    SockAddr to = SockAddr::from(ps.path.remote.addr, ps.path.remote.addrlen);
    ep_->send(to, buf, static_cast<std::size_t>(n), static_cast<std::size_t>(n));
  }
}

// The peer receives code and reason; what appears only in the local error. With what "closed",
// code 7 and reason "bye" the error reads "closed (code 7: bye)".
void ConnCore::close_local(std::uint64_t code, std::string_view reason, std::string_view what) {
  if (is_closed()) return;
  ngtcp2_connection_close_error ccerr;
  ngtcp2_connection_close_error_set_application_error(&ccerr, code, reinterpret_cast<const std::uint8_t*>(reason.data()),
                                                      reason.size());
  send_close_frame(ccerr);
  CloseInfo info;
  info.kind = CloseInfo::Kind::Local;
  info.code = code;
  info.reason = std::string(reason);
  info.error = Error(fmt::format("{} ({})", what, close_suffix(code, reason)));
  finish(std::move(info));
}

// Ends a connection that can no longer send anything its peer would acknowledge, so its
// transfers fail with a reason instead of waiting for good; the peer is told why.
void ConnCore::close_stuck() {
  constexpr std::string_view reason = "stalled: the congestion window stayed full with nothing to resend";
  ngtcp2_connection_close_error ccerr;
  ngtcp2_connection_close_error_set_transport_error(&ccerr, NGTCP2_INTERNAL_ERROR,
                                                    reinterpret_cast<const std::uint8_t*>(reason.data()), reason.size());
  send_close_frame(ccerr);
  CloseInfo info;
  info.kind = CloseInfo::Kind::Failure;
  info.error = Error(fmt::format(
      "connection lost: stalled ({} s with the congestion window full and nothing to resend)", kStuckLimit.count()));
  finish(std::move(info));
}

// The one place where a connection ends, whatever the cause. Pending operations fail with the same
// error, except a read that has reached the FIN with nothing queued, which sees the end of the
// stream. Those waiting for the close are told last, after every stream operation has ended.
void ConnCore::finish(CloseInfo info) {
  if (is_closed()) return;
  auto keep = shared_from_this();
  // Stored before anything completes, because code run by a completion may ask whether the
  // connection is closed. err refers into it, so it must not be replaced further down.
  close_info_ = std::move(info);
  const Error& err = close_info_->error;
  timer_.cancel();
  pace_timer_.cancel();
  stop_watching_refusals();
  if (pending(connect_op_)) connect_op_->complete(err);
  if (pending(accept_op_)) accept_op_->complete(err);
  for (auto& op : open_ops_) op->complete(err);
  open_ops_.clear();
  for (auto& [id, s] : streams_) {
    if (s->rx_fin && s->rx.empty())
      s->end_read(std::size_t{0});
    else
      s->end_read(err);
    s->end_write(err);
    // Nothing is sent any more: lent buffers go back to their writers.
    s->tx.clear();
  }
  deferred_.ready_readers.clear();
  streams_.clear();
  incoming_.clear();
  send_queue_.clear();
  for (auto& op : closed_ops_) op->complete(*close_info_);
  closed_ops_.clear();
  // This may release the endpoint's reference; keep holds the object until the function returns.
  ep_->unregister_conn(this);
}

// The deadline moves with nearly every packet; re-arming costs a system call, so the timer
// is only moved earlier. When it fires early, on_timer finds nothing due and re-arms.
void ConnCore::arm_timer() {
  if (is_closed()) return;
  ngtcp2_tstamp exp = ngtcp2_conn_get_expiry(conn_);
  // With the timer set for 100 ms, a deadline moved to 130 ms returns here, while one moved to 80
  // ms sets the timer again. UINT64_MAX means that ngtcp2 has nothing to wait for.
  if (exp == UINT64_MAX || exp >= armed_expiry_) return;
  armed_expiry_ = exp;
  // Setting a new time cancels the old wait, but a handler already queued still runs without an
  // error; its older number lets on_timer ignore it.
  std::uint64_t gen = ++timer_gen_;
  timer_.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(exp)));
  // The weak reference keeps a waiting timer from holding the connection alive.
  timer_.async_wait(asio::bind_executor(strand_, [w = weak_from_this(), gen](const asio::error_code& ec) {
    if (ec) return;
    if (auto c = w.lock()) c->on_timer(gen);
  }));
}

void ConnCore::on_timer(std::uint64_t gen) {
  if (gen != timer_gen_ || is_closed()) return;
  // No wait is outstanding now. Left at its old value, armed_expiry_ would make arm_timer turn
  // down every later deadline.
  armed_expiry_ = UINT64_MAX;
  ngtcp2_tstamp now = now_ts();
  // Tested on every valid firing, even an early one, but only after the handshake, which has a
  // time-out of its own.
  if (ngtcp2_conn_get_handshake_completed(conn_) && stall_watch_.stuck(conn_stat(), now, to_ns(kStuckLimit)))
    return close_stuck();
  if (ngtcp2_conn_get_expiry(conn_) <= now) {
    // The idle and handshake time-outs surface here as error codes and take the same way out as a
    // failed read.
    int rv = ngtcp2_conn_handle_expiry(conn_, now);
    if (rv != 0) return handle_liberr(rv);
    after_input();
  } else {
    arm_timer();
  }
}

// ---------------------------------------------------------------------------------------
// The deferred work of callbacks

void ConnCore::discard_unread(StreamCore& s) {
  // The size must be read before the clear. The unread bytes count as consumed, so the peer
  // regains the window they took up.
  std::size_t unread = s.rx.size();
  s.rx.clear();
  give_back_rx(s, unread);
}

// Counts the bytes for both the stream and the connection window but tells ngtcp2 nothing until
// process_pending. Three calls of 1000 bytes leave one list entry with credit_pending 3000.
// find_stream gives null for a stream already erased, hence the null check there; the connection
// credit still counts.
void ConnCore::give_back_rx(StreamCore& s, std::uint64_t bytes) {
  s.rx_consumed += bytes;
  s.credit_pending += bytes;
  deferred_.conn_credit += bytes;
  if (!s.credit_queued) {
    s.credit_queued = true;
    deferred_.credit_streams.push_back(find_stream(s.id));
  }
}

// Carries out what the callbacks recorded, once the ngtcp2 call has returned. Credit goes first
// and closed streams are erased only after the other lists, because refusing a stream needs its
// map entry: one opened and closed in the same batch is still found.
void ConnCore::process_pending() {
  if (is_closed()) return;
  auto keep = shared_from_this();
  packets_since_flush_ = 0;

  // The handshake flag stays set, so accepted_queued_ makes sure that the endpoint is told once.
  if (handshake_done_ && server_ && !accepted_queued_) {
    accepted_queued_ = true;
    ep_->on_accepted(shared_from_this());
  }
  // In TLS 1.3 a client completes its side before the server has checked the client's certificate.
  // Waiting for the confirmation lets a refusal fail the connect instead of a later stream
  // operation.
  if (handshake_confirmed_ && !server_ && pending(connect_op_)) {
    stop_watching_refusals();
    auto op = std::move(connect_op_);
    op->complete(shared_from_this());
  }

  for (auto& s : deferred_.credit_streams) {
    if (!s) continue;
    s->credit_queued = false;
    // A closed stream has no window left to extend, but its bytes still count in conn_credit
    // below.
    if (s->credit_pending && !s->closed) ngtcp2_conn_extend_max_stream_offset(conn_, s->id, s->credit_pending);
    s->credit_pending = 0;
  }
  deferred_.credit_streams.clear();
  if (deferred_.conn_credit) {
    ngtcp2_conn_extend_max_offset(conn_, deferred_.conn_credit);
    deferred_.conn_credit = 0;
  }
  if (deferred_.bidi_credit) ngtcp2_conn_extend_max_streams_bidi(conn_, deferred_.bidi_credit);
  if (deferred_.uni_credit) ngtcp2_conn_extend_max_streams_uni(conn_, deferred_.uni_credit);
  deferred_.bidi_credit = deferred_.uni_credit = 0;

  // The list is swapped out before the loop, here and below, so work that adds entries meanwhile
  // goes to a fresh list and cannot upset the iteration.
  for (auto id : std::exchange(deferred_.refuse_uni, {})) {
    if (auto s = find_stream(id)) {
      s->rx_stopped = true;
      ngtcp2_conn_shutdown_stream_read(conn_, id, 0);
    }
  }
  for (auto& s : std::exchange(deferred_.ready_readers, {})) {
    s->reader_queued = false;
    // The read may have ended already, by a FIN or a cancellation, after the stream was queued.
    if (s->reader_filled > 0) s->end_read(std::size_t{0});
  }
  // Acknowledged bytes have left tx, so a waiting writer can hand over more of its data.
  for (auto& s : std::exchange(deferred_.wake_writers, {})) take_writer_data(*s);
  for (auto& s : std::exchange(deferred_.unblocked, {})) enqueue_send(s);
  for (auto id : std::exchange(deferred_.closed_streams, {})) {
    // ngtcp2 has forgotten the stream and points at none of its data any more.
    if (auto s = find_stream(id)) s->tx.clear();
    // Only the map lets go of the stream here. A handle that still shares it can read what is left
    // in rx.
    streams_.erase(id);
  }

  // One accept takes one stream; the others wait in incoming_ in the order they were opened.
  if (pending(accept_op_) && !incoming_.empty()) {
    auto s = std::move(incoming_.front());
    incoming_.pop_front();
    auto op = std::move(accept_op_);
    op->complete(std::move(s));
  }
  // Runs when the peer has raised the limit or when opens are waiting, so a new open_stream call
  // is tried at once.
  if (open_ready_ || !open_ops_.empty()) {
    open_ready_ = false;
    while (!open_ops_.empty()) {
      // A cancelled open is dropped before a stream is opened for it, so it uses up none of the
      // peer's limit.
      if (open_ops_.front()->done()) {
        open_ops_.pop_front();
        continue;
      }
      std::int64_t id;
      int rv = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
      // The operation stays at the front, so opens are served in order once more streams are
      // allowed.
      if (rv != 0) break;  // no credit yet
      auto s = std::make_shared<StreamCore>(id, true);
      s->handle_alive = true;
      streams_[id] = s;
      // Taken off the list before it completes, so that an open started by the completion finds
      // the list consistent.
      auto op = std::move(open_ops_.front());
      open_ops_.pop_front();
      op->complete(std::move(s));
    }
  }
}

}  // namespace orvexa::quic::detail
