#include "quic/quic.hpp"

#include "quic/udp_io.hpp"

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <ngtcp2/ngtcp2_crypto_gnutls.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace orvexa::quic {

namespace detail {

namespace {

using Strand = asio::strand<asio::any_io_executor>;

constexpr std::size_t kCidLen = 18;
// Used when the configuration names no priority: TLS 1.3 only, AES-128-GCM first (the
// cheapest suite where hardware AES exists), no middlebox compatibility mode.
constexpr const char* kDefaultPriority =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:-CIPHER-ALL:+AES-128-GCM:+AES-256-GCM:+CHACHA20-POLY1305:"
    "-GROUP-ALL:+GROUP-X25519:+GROUP-SECP256R1:+GROUP-SECP384R1:%DISABLE_TLS13_COMPAT_MODE";
// Receivers acknowledge at least this often while they drain a batch, or the sender stalls.
constexpr int kAckEveryPackets = 32;
constexpr std::size_t kRecvSlots = 32;
constexpr std::size_t kRecvSlotBytes = 65'536;

ngtcp2_tstamp now_ts() {
  return static_cast<ngtcp2_tstamp>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

std::uint64_t to_ns(std::chrono::nanoseconds d) { return static_cast<std::uint64_t>(d.count()); }

// A move-only function (std::function needs copyable targets; completion handlers are not).
template <typename Sig>
class UniqueFn;
template <typename R, typename... A>
class UniqueFn<R(A...)> {
  struct Base {
    virtual ~Base() = default;
    virtual R call(A... a) = 0;
  };
  template <typename F>
  struct Impl final : Base {
    F f;
    explicit Impl(F&& fn) : f(std::move(fn)) {}
    R call(A... a) override { return f(std::forward<A>(a)...); }
  };
  std::unique_ptr<Base> p_;

 public:
  UniqueFn() = default;
  template <typename F>
  UniqueFn(F f) : p_(std::make_unique<Impl<F>>(std::move(f))) {}  // NOLINT: implicit like std::function
  explicit operator bool() const { return static_cast<bool>(p_); }
  R operator()(A... a) { return p_->call(std::forward<A>(a)...); }
};

// One parked asynchronous operation. Completing it posts the result to the waiter's own
// executor, so no user code ever runs on the strand or inside an ngtcp2 callback.
template <typename T>
struct Op {
  UniqueFn<void(Result<T>)> fn;
  // Run on the strand when the op is cancelled, before it fails with "operation
  // cancelled": the owner may complete it differently (a read keeps bytes it already
  // holds) or clean up after it.
  std::function<void()> on_cancel;
  bool done() const { return !fn; }
  void complete(Result<T> r) {
    if (!fn) return;
    auto f = std::move(fn);
    fn = {};
    f(std::move(r));
  }
};
template <typename T>
using OpPtr = std::shared_ptr<Op<T>>;

template <typename T>
bool pending(const OpPtr<T>& op) {
  return op && !op->done();
}

// Runs start(op) on `strand`. `start` completes the op at once or parks it somewhere that
// completes it later. A cancellation completes a still-parked op with an error.
template <typename T, typename Start>
struct Initiation {
  Strand strand;
  Start start;

  template <typename Handler>
  void operator()(Handler handler) {
    auto op = std::make_shared<Op<T>>();
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    op->fn = [h = std::move(handler), work = std::move(work)](Result<T> r) mutable {
      auto ex = work.get_executor();
      asio::post(ex, [h = std::move(h), r = std::move(r), work = std::move(work)]() mutable {
        std::move(h)(std::move(r));
      });
    };
    if (slot.is_connected()) {
      slot.assign([strand = strand, w = std::weak_ptr<Op<T>>(op)](asio::cancellation_type) {
        asio::post(strand, [w] {
          auto o = w.lock();
          if (!o || o->done()) return;
          auto hook = std::move(o->on_cancel);
          o->on_cancel = nullptr;
          if (hook) hook();
          o->complete(Error("operation cancelled"));
        });
      });
    }
    asio::dispatch(strand, [op, start = std::move(start)]() mutable { start(op); });
  }
};

// Not a coroutine on purpose: g++ 12 destroys some temporaries of co_await expressions
// twice, so callers keep their lambdas in named variables and the awaitable comes straight
// from async_initiate.
template <typename T, typename Start>
asio::awaitable<Result<T>> on_strand(const Strand& strand, Start&& start) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<T>)>(
      Initiation<T, std::decay_t<Start>>{strand, std::forward<Start>(start)}, asio::use_awaitable);
}

// Bytes in 64 KiB blocks that never move, so ngtcp2 may keep pointing at sent data until
// it is acknowledged.
class ByteQueue {
 public:
  static constexpr std::size_t kBlock = 65'536;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  void push(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      std::size_t end = head_ + size_;
      if (end == blocks_.size() * kBlock) {
        blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique<std::uint8_t[]>(kBlock));
      }
      std::size_t off = end % kBlock;
      std::size_t take = std::min(n, kBlock - off);
      std::memcpy(blocks_.back().get() + off, p, take);
      p += take;
      n -= take;
      size_ += take;
    }
  }

  // Copies up to n bytes out and drops them.
  std::size_t pop(std::uint8_t* dst, std::size_t n) {
    n = std::min(n, size_);
    std::size_t done = 0;
    while (done < n) {
      std::size_t take = std::min(n - done, kBlock - head_);
      std::memcpy(dst + done, blocks_.front().get() + head_, take);
      done += take;
      drop(take);
    }
    return n;
  }

  void drop(std::size_t n) {
    n = std::min(n, size_);
    head_ += n;
    size_ -= n;
    while (head_ >= kBlock) {
      spare_ = std::move(blocks_.front());
      blocks_.pop_front();
      head_ -= kBlock;
    }
    if (size_ == 0 && !blocks_.empty()) {
      // Keep one block for the next push.
      head_ = 0;
      while (blocks_.size() > 1) blocks_.pop_back();
    }
  }

  // Describes bytes [from, size()) as at most `max` vectors; returns how many, and the
  // byte count in *bytes.
  std::size_t vecs(std::size_t from, ngtcp2_vec* out, std::size_t max, std::size_t* bytes) const {
    std::size_t n = 0;
    *bytes = 0;
    std::size_t pos = from;
    while (pos < size_ && n < max) {
      std::size_t abs = head_ + pos;
      std::size_t off = abs % kBlock;
      std::size_t take = std::min(size_ - pos, kBlock - off);
      out[n].base = blocks_[abs / kBlock].get() + off;
      out[n].len = take;
      ++n;
      pos += take;
      *bytes += take;
    }
    return n;
  }

  void clear() { drop(size_); }

 private:
  std::deque<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::unique_ptr<std::uint8_t[]> spare_;
  std::size_t head_ = 0;  // offset of the first byte in blocks_.front()
  std::size_t size_ = 0;
};

std::string to_text(const asio::ip::udp::endpoint& ep) {
  return ep.address().is_v6() ? fmt::format("[{}]:{}", ep.address().to_string(), ep.port())
                              : fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

std::string close_suffix(std::uint64_t code, std::string_view reason) {
  return reason.empty() ? fmt::format("code {}", code) : fmt::format("code {}: {}", code, reason);
}

// "TLS alert 120 (no_application_protocol)": the protocol's own names for the alerts.
std::string alert_name(unsigned alert) {
  const char* raw = gnutls_alert_get_strname(static_cast<gnutls_alert_description_t>(alert));
  if (!raw) return fmt::format("TLS alert {}", alert);
  std::string_view name = raw;
  if (name.starts_with("GNUTLS_A_")) name.remove_prefix(9);
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  return fmt::format("TLS alert {} ({})", alert, lower);
}

struct SockAddr {
  sockaddr_storage ss{};
  socklen_t len = 0;

  static SockAddr from(const asio::ip::udp::endpoint& ep) {
    SockAddr a;
    std::memcpy(&a.ss, ep.data(), ep.size());
    a.len = static_cast<socklen_t>(ep.size());
    return a;
  }
  static SockAddr from(const sockaddr* sa, socklen_t len) {
    SockAddr a;
    std::memcpy(&a.ss, sa, len);
    a.len = len;
    return a;
  }
  sockaddr* get() { return reinterpret_cast<sockaddr*>(&ss); }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&ss); }
  asio::ip::udp::endpoint endpoint() const {
    asio::ip::udp::endpoint ep;
    std::memcpy(ep.data(), &ss, len);
    ep.resize(len);
    return ep;
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Streams

class StreamCore {
 public:
  StreamCore(std::int64_t id, bool local) : id(id), local(local) {}

  const std::int64_t id;
  const bool local;  // opened by us
  bool handle_alive = false;
  bool closed = false;  // ngtcp2 has forgotten the stream

  // Receive side.
  ByteQueue rx;
  bool rx_fin = false;
  std::optional<std::uint64_t> rx_reset;
  bool rx_stopped = false;
  std::uint64_t rx_consumed = 0;   // bytes handed to the application (or given back)
  std::uint64_t credit_pending = 0;  // consumed bytes not yet returned as stream credit
  bool credit_queued = false;
  OpPtr<std::size_t> reader;
  std::span<std::uint8_t> reader_buf;
  std::size_t reader_filled = 0;  // bytes already copied into reader_buf
  bool reader_queued = false;     // completes once the library call returns

  // Ends a parked read: the bytes it already holds come first, `otherwise` when none.
  void end_read(Result<std::size_t> otherwise) {
    if (!pending(reader)) return;
    auto op = std::move(reader);
    if (reader_filled > 0)
      op->complete(reader_filled);
    else
      op->complete(std::move(otherwise));
  }

  // Send side: tx holds bytes [tx_acked, tx_acked + tx.size()).
  ByteQueue tx;
  std::uint64_t tx_acked = 0;
  std::uint64_t tx_sent = 0;
  bool fin_requested = false;
  bool fin_sent = false;
  bool tx_reset = false;
  std::optional<std::uint64_t> peer_stop;  // the peer's STOP_SENDING code, once known
  bool write_shut = false;                 // ngtcp2 refuses more data (peer STOP_SENDING)
  bool in_send_queue = false;
  bool flow_blocked = false;
  OpPtr<Unit> writer;
  std::span<const std::uint8_t> writer_rest;

  // Fails a parked write with `error`.
  void end_write(Error error) {
    if (!pending(writer)) return;
    auto op = std::move(writer);
    op->complete(std::move(error));
  }

  std::uint64_t tx_end() const { return tx_acked + tx.size(); }
  bool has_unsent() const { return tx_sent < tx_end() || (fin_requested && !fin_sent); }
};

// ---------------------------------------------------------------------------------------
// Connections

class EndpointCore;

class ConnCore : public std::enable_shared_from_this<ConnCore> {
 public:
  ConnCore(std::shared_ptr<EndpointCore> ep, Strand strand, bool server)
      : ep_(std::move(ep)), strand_(strand), server_(server), timer_(strand) {
    conn_ref_.get_conn = [](ngtcp2_crypto_conn_ref* ref) { return static_cast<ConnCore*>(ref->user_data)->conn_; };
    conn_ref_.user_data = this;
  }
  ~ConnCore() {
    if (conn_) ngtcp2_conn_del(conn_);
    if (session_) gnutls_deinit(session_);
  }

  Status init_client(const SockAddr& local, const SockAddr& remote, std::string server_name,
                     tls::QuicClientConfig config, const std::string& alpn);
  Status init_server(const SockAddr& local, const SockAddr& remote, const ngtcp2_pkt_hd& hd,
                     const tls::QuicServerConfig& config, const std::string& alpn);

  // Input from the endpoint (strand).
  void on_packet(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts);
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
  void stream_write(const std::shared_ptr<StreamCore>& s, std::span<const std::uint8_t> data, OpPtr<Unit> op);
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

  Status init_common(bool server, const tls::TransportConfig& tc, const std::shared_ptr<tls::Credentials>& creds,
                     const std::string& priority, const std::string& alpn);
  void fill_settings(const tls::TransportConfig& tc, ngtcp2_settings& s, ngtcp2_transport_params& p);
  static ngtcp2_callbacks callbacks(bool server);
  int verify_peer(gnutls_session_t session);

  void process_pending();
  bool write_batch(ngtcp2_tstamp ts);
  void arm_timer();
  void on_timer(std::uint64_t gen);
  void handle_liberr(int rv);
  void finish(CloseInfo info);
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
  gnutls_session_t session_ = nullptr;
  ngtcp2_crypto_conn_ref conn_ref_{};
  SockAddr local_, remote_;
  std::optional<ngtcp2_cid> original_dcid_;

  std::shared_ptr<tls::Credentials> creds_;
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
  ngtcp2_tstamp armed_expiry_ = UINT64_MAX;  // when the timer fires; UINT64_MAX: not armed
  std::uint64_t timer_gen_ = 0;
  bool flush_posted_ = false;
  bool stateless_reset_ = false;

  std::unordered_map<std::int64_t, std::shared_ptr<StreamCore>> streams_;
  std::deque<std::shared_ptr<StreamCore>> send_queue_;
  std::deque<std::shared_ptr<StreamCore>> incoming_;
  OpPtr<std::shared_ptr<StreamCore>> accept_op_;
  std::deque<OpPtr<std::shared_ptr<StreamCore>>> open_ops_;
  OpPtr<std::shared_ptr<ConnCore>> connect_op_;
  std::vector<OpPtr<CloseInfo>> closed_ops_;
  std::optional<CloseInfo> close_info_;

  // Work noted inside ngtcp2 callbacks, done once the library has returned.
  std::vector<std::shared_ptr<StreamCore>> credit_streams_;
  std::uint64_t conn_credit_pending_ = 0;
  std::size_t bidi_credit_pending_ = 0;
  std::size_t uni_credit_pending_ = 0;
  std::vector<std::shared_ptr<StreamCore>> ready_readers_;
  std::vector<std::shared_ptr<StreamCore>> wake_writers_;
  std::vector<std::shared_ptr<StreamCore>> unblocked_;
  std::vector<std::int64_t> closed_streams_;
  std::vector<std::int64_t> refuse_uni_;
  bool handshake_done_ = false;
  bool handshake_confirmed_ = false;
  bool accepted_queued_ = false;
  bool open_ready_ = false;
  int packets_since_flush_ = 0;

  ngtcp2_path_storage ps_{};
};

// ---------------------------------------------------------------------------------------
// Endpoints

class EndpointCore : public std::enable_shared_from_this<EndpointCore> {
 public:
  EndpointCore(asio::ip::udp::socket socket, EndpointOptions opts, std::optional<tls::QuicServerConfig> server)
      : strand_(asio::make_strand(socket.get_executor())),
        socket_(std::move(socket)),
        opts_(std::move(opts)),
        server_cfg_(std::move(server)) {
    local_ = socket_.local_endpoint();
    caps_ = udp::tune(socket_.native_handle(), local_.address().is_v6(), opts_.udp_offload);
    gso_ = caps_.gso;
    gro_ = caps_.gro;
    rx_storage_.resize(kRecvSlots * kRecvSlotBytes);
    slots_.resize(kRecvSlots);
    tx_buf_.resize(udp::kMaxSendBytes + 2048);
  }

  Strand strand() const { return strand_; }
  const asio::ip::udp::endpoint& local() const { return local_; }
  const EndpointOptions& options() const { return opts_; }
  bool gso() const { return gso_; }
  bool gro() const { return gro_; }
  std::uint8_t* tx_buf() { return tx_buf_.data(); }

  void start() {
    asio::dispatch(strand_, [self = shared_from_this()] { self->wait_readable(); });
  }

  void connect(asio::ip::udp::endpoint remote, std::string server_name, tls::QuicClientConfig config,
               OpPtr<std::shared_ptr<ConnCore>> op) {
    if (closed_) return op->complete(Error(close_text_));
    // Refuse at once what the socket can never reach, rather than waiting for a time-out.
    if (remote.port() == 0) return op->complete(Error(fmt::format("invalid QUIC peer address {}", to_text(remote))));
    if (local_.address().is_v6() && remote.address().is_v4()) {
      remote = asio::ip::udp::endpoint(asio::ip::make_address_v6(asio::ip::v4_mapped, remote.address().to_v4()),
                                       remote.port());  // a dual-stack socket
    } else if (local_.address().is_v4() && remote.address().is_v6()) {
      return op->complete(
          Error(fmt::format("cannot reach IPv6 address {} from a UDP socket bound to IPv4", to_text(remote))));
    }
    auto conn = std::make_shared<ConnCore>(shared_from_this(), strand_, false);
    Status st = conn->init_client(SockAddr::from(local_), SockAddr::from(remote), std::move(server_name),
                                  std::move(config), opts_.alpn);
    if (!st) return op->complete(std::move(st).error());
    register_conn(conn);
    conn->start_connect(std::move(op));
  }

  void accept(OpPtr<std::shared_ptr<ConnCore>> op) {
    if (!server_cfg_) return op->complete(Error("not a server endpoint"));
    while (!accept_queue_.empty()) {
      auto c = std::move(accept_queue_.front());
      accept_queue_.pop_front();
      if (!c->is_closed()) return op->complete(std::move(c));
    }
    if (closed_) return op->complete(Error(close_text_));
    if (pending(accept_op_)) return op->complete(Error("another accept is pending"));
    accept_op_ = std::move(op);
  }

  // A server connection finished its handshake.
  void on_accepted(std::shared_ptr<ConnCore> c) {
    if (pending(accept_op_)) {
      auto op = std::move(accept_op_);
      op->complete(std::move(c));
    } else {
      accept_queue_.push_back(std::move(c));
    }
  }

  void close(std::uint64_t code, std::string reason) {
    if (closed_) return;
    closed_ = true;
    close_text_ = fmt::format("endpoint closed ({})", close_suffix(code, reason));
    std::vector<std::shared_ptr<ConnCore>> conns;
    for (auto& [cid, c] : by_cid_) conns.push_back(c);
    std::sort(conns.begin(), conns.end());
    conns.erase(std::unique(conns.begin(), conns.end()), conns.end());
    for (auto& c : conns) c->close_local(code, reason, "endpoint closed");
    by_cid_.clear();
    accept_queue_.clear();
    if (pending(accept_op_)) accept_op_->complete(Error(close_text_));
    // One last try for what waits on a full socket buffer: the close frames are in it.
    while (!backlog_.empty()) {
      auto& b = backlog_.front();
      long r = send_now(b.to, b.data.data(), b.data.size(), b.segment);
      if (r != static_cast<long>(b.data.size())) break;
      backlog_.pop_front();
    }
    backlog_.clear();
    want_write_.clear();
    asio::error_code ec;
    socket_.close(ec);
  }

  void register_cid(const ngtcp2_cid& cid, const std::shared_ptr<ConnCore>& c) {
    if (!closed_) by_cid_[key(cid.data, cid.datalen)] = c;
  }
  void unregister_cid(const ngtcp2_cid& cid) { by_cid_.erase(key(cid.data, cid.datalen)); }
  void register_conn(const std::shared_ptr<ConnCore>& c) {
    for (auto& cid : c->scids()) register_cid(cid, c);
    if (c->original_dcid()) register_cid(*c->original_dcid(), c);
  }
  void unregister_conn(ConnCore* c) {
    for (auto it = by_cid_.begin(); it != by_cid_.end();) {
      if (it->second.get() == c)
        it = by_cid_.erase(it);
      else
        ++it;
    }
    std::erase_if(accept_queue_, [c](auto& q) { return q.get() == c; });
  }

  // Sends datagrams; false when the socket would block (what was not sent is queued and
  // the caller should stop producing until it is flushed again).
  bool send(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
    if (!socket_.is_open()) return true;
    if (!backlog_.empty()) {
      queue(to, data, len, segment);
      return false;
    }
    long r = send_now(to, data, len, segment);
    if (r == static_cast<long>(len)) return true;
    if (r >= 0 || would_block(r)) {
      std::size_t sent = r > 0 ? static_cast<std::size_t>(r) : 0;
      queue(to, data + sent, len - sent, segment);
      wait_writable();
      return false;
    }
    // Anything else (an ICMP error reported late, a too-large probe) counts as loss.
    return true;
  }

  bool send_blocked() const { return !backlog_.empty(); }
  void want_write(std::shared_ptr<ConnCore> c) {
    if (std::find(want_write_.begin(), want_write_.end(), c) == want_write_.end()) want_write_.push_back(std::move(c));
  }

 private:
  static std::string key(const std::uint8_t* p, std::size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

  struct Backlog {
    SockAddr to;
    std::vector<std::uint8_t> data;
    std::size_t segment;
  };

  // One send of datagrams; the bytes sent or -errno. A failed segmented send may turn
  // segmentation off, which uses_gso() then reports.
  long send_now(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
    long r = udp::send_segments(socket_.native_handle(), caps_, to.get(), to.len, data, len, segment);
    gso_ = caps_.gso;
    return r;
  }
  // A full socket buffer: what was not sent waits for the socket to become writable.
  static bool would_block(long r) { return r == -EAGAIN || r == -EWOULDBLOCK || r == -ENOBUFS; }

  void queue(const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
    backlog_.push_back(Backlog{to, std::vector<std::uint8_t>(data, data + len), segment});
  }

  void wait_writable() {
    if (write_waiting_ || closed_) return;
    write_waiting_ = true;
    socket_.async_wait(asio::ip::udp::socket::wait_write,
                       asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec) {
                         self->write_waiting_ = false;
                         if (ec || self->closed_) return;
                         self->on_writable();
                       }));
  }

  void on_writable() {
    while (!backlog_.empty()) {
      auto& b = backlog_.front();
      long r = send_now(b.to, b.data.data(), b.data.size(), b.segment);
      if (r == static_cast<long>(b.data.size()) || (r < 0 && !would_block(r))) {
        backlog_.pop_front();
        continue;
      }
      if (r > 0) b.data.erase(b.data.begin(), b.data.begin() + r);
      return wait_writable();
    }
    auto conns = std::move(want_write_);
    want_write_.clear();
    for (auto& c : conns) c->flush();
  }

  void wait_readable() {
    if (closed_) return;
    socket_.async_wait(asio::ip::udp::socket::wait_read,
                       asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec) {
                         if (ec || self->closed_) return;
                         self->drain();
                       }));
  }

  void drain() {
    // Read until the socket is empty (the reactor reports edges), yielding now and then.
    for (int round = 0; round < 64; ++round) {
      for (std::size_t i = 0; i < kRecvSlots; ++i) {
        slots_[i].data = rx_storage_.data() + i * kRecvSlotBytes;
        slots_[i].capacity = kRecvSlotBytes;
      }
      int n = udp::recv_batch(socket_.native_handle(), caps_, slots_);
      if (n <= 0) {
        finish_batch();
        return wait_readable();
      }
      ngtcp2_tstamp ts = now_ts();
      for (int i = 0; i < n && !closed_; ++i) {
        auto& s = slots_[i];
        SockAddr from = SockAddr::from(reinterpret_cast<const sockaddr*>(&s.from), s.fromlen);
        std::size_t seg = s.segment ? s.segment : s.len;
        for (std::size_t off = 0; off < s.len; off += seg) datagram(from, s.data + off, std::min(seg, s.len - off), ts);
      }
      if (closed_) return;
    }
    finish_batch();
    asio::post(strand_, [self = shared_from_this()] {
      if (!self->closed_) self->drain();
    });
  }

  void finish_batch() {
    auto touched = std::move(touched_);
    touched_.clear();
    for (auto& c : touched) c->after_input();
  }

  void datagram(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts) {
    ngtcp2_version_cid vc;
    if (ngtcp2_pkt_decode_version_cid(&vc, data, len, kCidLen) != 0) return;
    auto it = by_cid_.find(key(vc.dcid, vc.dcidlen));
    std::shared_ptr<ConnCore> c;
    if (it != by_cid_.end()) {
      c = it->second;
    } else {
      if (!server_cfg_) return;
      ngtcp2_pkt_hd hd;
      if (ngtcp2_accept(&hd, data, len) != 0) return;
      c = std::make_shared<ConnCore>(shared_from_this(), strand_, true);
      if (!c->init_server(SockAddr::from(local_), from, hd, *server_cfg_, opts_.alpn)) return;
      register_conn(c);
    }
    c->on_packet(from, data, len, ts);
    if (std::find(touched_.begin(), touched_.end(), c) == touched_.end()) touched_.push_back(std::move(c));
  }

  Strand strand_;
  asio::ip::udp::socket socket_;
  EndpointOptions opts_;
  std::optional<tls::QuicServerConfig> server_cfg_;
  asio::ip::udp::endpoint local_;
  udp::Caps caps_;
  std::atomic<bool> gso_{false}, gro_{false};
  bool closed_ = false;
  std::string close_text_ = "endpoint closed";

  std::unordered_map<std::string, std::shared_ptr<ConnCore>> by_cid_;
  std::deque<std::shared_ptr<ConnCore>> accept_queue_;
  OpPtr<std::shared_ptr<ConnCore>> accept_op_;

  std::vector<std::uint8_t> rx_storage_;
  std::vector<udp::RecvSlot> slots_;
  std::vector<std::shared_ptr<ConnCore>> touched_;
  std::vector<std::uint8_t> tx_buf_;
  std::deque<Backlog> backlog_;
  bool write_waiting_ = false;
  std::vector<std::shared_ptr<ConnCore>> want_write_;
};

// ---------------------------------------------------------------------------------------
// ngtcp2 callbacks: they only record what happened; the work is done after the library
// call returns (process_pending), and completions are posted.

struct Callbacks {
  static ConnCore* self(void* ud) { return static_cast<ConnCore*>(ud); }

  static void rand(std::uint8_t* dest, std::size_t len, const ngtcp2_rand_ctx*) {
    gnutls_rnd(GNUTLS_RND_NONCE, dest, len);
  }

  static int get_new_connection_id(ngtcp2_conn*, ngtcp2_cid* cid, std::uint8_t* token, std::size_t cidlen,
                                   void* ud) {
    if (gnutls_rnd(GNUTLS_RND_NONCE, cid->data, cidlen) != 0) return NGTCP2_ERR_CALLBACK_FAILURE;
    cid->datalen = cidlen;
    if (gnutls_rnd(GNUTLS_RND_NONCE, token, NGTCP2_STATELESS_RESET_TOKENLEN) != 0) return NGTCP2_ERR_CALLBACK_FAILURE;
    auto* c = self(ud);
    c->ep_->register_cid(*cid, c->shared_from_this());
    return 0;
  }

  static int remove_connection_id(ngtcp2_conn*, const ngtcp2_cid* cid, void* ud) {
    self(ud)->ep_->unregister_cid(*cid);
    return 0;
  }

  static int handshake_completed(ngtcp2_conn*, void* ud) {
    auto* c = self(ud);
    gnutls_datum_t proto{};
    if (gnutls_alpn_get_selected_protocol(c->session_, &proto) != 0 ||
        std::string_view(reinterpret_cast<const char*>(proto.data), proto.size) != c->alpn_) {
      c->handshake_failure_ = fmt::format("ALPN mismatch: the peer does not speak {}", c->alpn_);
      return NGTCP2_ERR_CALLBACK_FAILURE;
    }
    c->handshake_done_ = true;
    return 0;
  }

  static int handshake_confirmed(ngtcp2_conn*, void* ud) {
    self(ud)->handshake_confirmed_ = true;
    return 0;
  }

  static int recv_stream_data(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t, const std::uint8_t* data,
                              std::size_t len, void* ud, void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    std::size_t used = 0;
    if (s->rx_stopped || s->rx_reset) {
      c->give_back_rx(*s, len);
    } else {
      // Straight into a waiting reader's buffer, filled across the packets of a batch;
      // the queue only takes what does not fit.
      if (pending(s->reader) && s->rx.empty() && len > 0) {
        used = std::min(len, s->reader_buf.size() - s->reader_filled);
        std::memcpy(s->reader_buf.data() + s->reader_filled, data, used);
        s->reader_filled += used;
        c->give_back_rx(*s, used);
        if (!s->reader_queued) {
          s->reader_queued = true;
          c->ready_readers_.push_back(s);
        }
      }
      if (len > used) s->rx.push(data + used, len - used);
    }
    if (flags & NGTCP2_STREAM_DATA_FLAG_FIN) {
      s->rx_fin = true;
      s->end_read(std::size_t{0});
    }
    return 0;
  }

  static int acked_stream_data_offset(ngtcp2_conn*, std::int64_t id, std::uint64_t offset, std::uint64_t len, void* ud,
                                      void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    std::uint64_t upto = offset + len;
    if (upto > s->tx_acked) {
      s->tx.drop(static_cast<std::size_t>(upto - s->tx_acked));
      s->tx_acked = upto;
      if (pending(s->writer)) c->wake_writers_.push_back(s);
    }
    return 0;
  }

  static int stream_open(ngtcp2_conn*, std::int64_t id, void* ud) {
    auto* c = self(ud);
    auto s = std::make_shared<StreamCore>(id, false);
    c->streams_[id] = s;
    if (id & 0x2) {
      // We never use unidirectional streams: refuse their data.
      c->refuse_uni_.push_back(id);
      return 0;
    }
    s->handle_alive = true;  // until the accept that hands it out drops it
    c->incoming_.push_back(std::move(s));
    return 0;
  }

  static int stream_close(ngtcp2_conn*, std::uint32_t flags, std::int64_t id, std::uint64_t code, void* ud, void*) {
    auto* c = self(ud);
    if (auto s = c->find_stream(id)) {
      s->closed = true;
      // Our send side still open means the peer's STOP_SENDING ended it.
      if (!s->fin_requested && !s->tx_reset && !s->peer_stop)
        s->peer_stop = (flags & NGTCP2_STREAM_CLOSE_FLAG_APP_ERROR_CODE_SET) ? code : 0;
      if (!s->local) (id & 0x2 ? c->uni_credit_pending_ : c->bidi_credit_pending_) += 1;
      if (s->rx_fin && s->rx.empty())
        s->end_read(std::size_t{0});
      else
        s->end_read(c->stream_error(*s, false));
      s->end_write(c->stream_error(*s, true));
    }
    c->closed_streams_.push_back(id);
    return 0;
  }

  static int stream_reset(ngtcp2_conn*, std::int64_t id, std::uint64_t final_size, std::uint64_t code, void* ud, void*) {
    auto* c = self(ud);
    auto s = c->find_stream(id);
    if (!s) return 0;
    s->rx_reset = code;
    s->rx.clear();
    // The peer counts final_size against the connection window: return what we never
    // handed to the application.
    if (final_size > s->rx_consumed) c->give_back_rx(*s, final_size - s->rx_consumed);
    s->end_read(c->stream_error(*s, false));
    return 0;
  }

  static int extend_max_local_streams_bidi(ngtcp2_conn*, std::uint64_t, void* ud) {
    self(ud)->open_ready_ = true;
    return 0;
  }

  static int extend_max_stream_data(ngtcp2_conn*, std::int64_t id, std::uint64_t, void* ud, void*) {
    auto* c = self(ud);
    if (auto s = c->find_stream(id); s && s->flow_blocked) {
      s->flow_blocked = false;
      c->unblocked_.push_back(std::move(s));
    }
    return 0;
  }

  static int recv_stateless_reset(ngtcp2_conn*, const ngtcp2_pkt_stateless_reset*, void* ud) {
    self(ud)->stateless_reset_ = true;
    return 0;
  }
};

ngtcp2_callbacks ConnCore::callbacks(bool server) {
  ngtcp2_callbacks cb{};
  if (server) {
    cb.recv_client_initial = ngtcp2_crypto_recv_client_initial_cb;
  } else {
    cb.client_initial = ngtcp2_crypto_client_initial_cb;
    cb.recv_retry = ngtcp2_crypto_recv_retry_cb;
  }
  cb.recv_crypto_data = ngtcp2_crypto_recv_crypto_data_cb;
  cb.encrypt = ngtcp2_crypto_encrypt_cb;
  cb.decrypt = ngtcp2_crypto_decrypt_cb;
  cb.hp_mask = ngtcp2_crypto_hp_mask_cb;
  cb.update_key = ngtcp2_crypto_update_key_cb;
  cb.delete_crypto_aead_ctx = ngtcp2_crypto_delete_crypto_aead_ctx_cb;
  cb.delete_crypto_cipher_ctx = ngtcp2_crypto_delete_crypto_cipher_ctx_cb;
  cb.get_path_challenge_data = ngtcp2_crypto_get_path_challenge_data_cb;
  cb.version_negotiation = ngtcp2_crypto_version_negotiation_cb;
  cb.rand = Callbacks::rand;
  cb.get_new_connection_id = Callbacks::get_new_connection_id;
  cb.remove_connection_id = Callbacks::remove_connection_id;
  cb.handshake_completed = Callbacks::handshake_completed;
  cb.handshake_confirmed = Callbacks::handshake_confirmed;
  cb.recv_stream_data = Callbacks::recv_stream_data;
  cb.acked_stream_data_offset = Callbacks::acked_stream_data_offset;
  cb.stream_open = Callbacks::stream_open;
  cb.stream_close = Callbacks::stream_close;
  cb.stream_reset = Callbacks::stream_reset;
  cb.extend_max_local_streams_bidi = Callbacks::extend_max_local_streams_bidi;
  cb.extend_max_stream_data = Callbacks::extend_max_stream_data;
  cb.recv_stateless_reset = Callbacks::recv_stateless_reset;
  return cb;
}

// ---------------------------------------------------------------------------------------
// ConnCore: set-up

void ConnCore::fill_settings(const tls::TransportConfig& tc, ngtcp2_settings& s, ngtcp2_transport_params& p) {
  ngtcp2_settings_default(&s);
  ngtcp2_transport_params_default(&p);
  s.initial_ts = now_ts();
  s.cc_algo = tc.bbr ? NGTCP2_CC_ALGO_BBR : NGTCP2_CC_ALGO_CUBIC;
  s.max_tx_udp_payload_size = tc.max_udp_payload;
  s.no_pmtud = tc.path_mtu_discovery ? 0 : 1;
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

Status ConnCore::init_common(bool server, const tls::TransportConfig& tc,
                             const std::shared_ptr<tls::Credentials>& creds, const std::string& priority,
                             const std::string& alpn) {
  alpn_ = alpn;
  int rv = gnutls_init(&session_, (server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NO_END_OF_EARLY_DATA);
  if (rv != 0) return Error(fmt::format("gnutls_init failed: {}", gnutls_strerror(rv)));
  if ((server ? ngtcp2_crypto_gnutls_configure_server_session(session_)
              : ngtcp2_crypto_gnutls_configure_client_session(session_)) != 0)
    return Error("failed to prepare the TLS session for QUIC");
  const char* err_pos = nullptr;
  rv = gnutls_priority_set_direct(session_, priority.empty() ? kDefaultPriority : priority.c_str(), &err_pos);
  if (rv != 0) return Error(fmt::format("invalid TLS priority string at '{}': {}", err_pos ? err_pos : "", gnutls_strerror(rv)));
  if (!creds) return Error("QUIC configuration has no TLS credentials");
  creds_ = creds;  // the session only borrows them
  rv = gnutls_credentials_set(session_, GNUTLS_CRD_CERTIFICATE, creds->get());
  if (rv != 0) return Error(fmt::format("failed to set TLS credentials: {}", gnutls_strerror(rv)));
  gnutls_session_set_ptr(session_, &conn_ref_);
  gnutls_session_set_verify_function(session_, [](gnutls_session_t s) -> int {
    auto* ref = static_cast<ngtcp2_crypto_conn_ref*>(gnutls_session_get_ptr(s));
    return static_cast<ConnCore*>(ref->user_data)->verify_peer(s);
  });
  gnutls_datum_t proto{reinterpret_cast<unsigned char*>(alpn_.data()), static_cast<unsigned>(alpn_.size())};
  rv = gnutls_alpn_set_protocols(session_, &proto, 1, GNUTLS_ALPN_MANDATORY);
  if (rv != 0) return Error(fmt::format("failed to set ALPN: {}", gnutls_strerror(rv)));
  (void)tc;
  return ok_status();
}

Status ConnCore::init_client(const SockAddr& local, const SockAddr& remote, std::string server_name,
                             tls::QuicClientConfig config, const std::string& alpn) {
  local_ = local;
  remote_ = remote;
  server_name_ = std::move(server_name);
  verify_server_ = std::move(config.verify_server);
  if (Status st = init_common(false, config.transport, config.credentials, config.priority, alpn); !st) return st;
  asio::error_code ec;
  asio::ip::make_address(server_name_, ec);
  if (ec && !server_name_.empty()) {  // SNI carries host names only, never addresses
    int rv = gnutls_server_name_set(session_, GNUTLS_NAME_DNS, server_name_.data(), server_name_.size());
    if (rv != 0) return Error(fmt::format("invalid TLS server name '{}': {}", server_name_, gnutls_strerror(rv)));
  }

  ngtcp2_cid dcid, scid;
  dcid.datalen = kCidLen;
  scid.datalen = kCidLen;
  gnutls_rnd(GNUTLS_RND_NONCE, dcid.data, kCidLen);
  gnutls_rnd(GNUTLS_RND_NONCE, scid.data, kCidLen);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(config.transport, settings, params);
  ngtcp2_path path{{local_.get(), local_.len}, {remote_.get(), remote_.len}, nullptr};
  ngtcp2_callbacks cb = callbacks(false);
  int rv = ngtcp2_conn_client_new(&conn_, &dcid, &scid, &path, NGTCP2_PROTO_VER_V1, &cb, &settings, &params, nullptr,
                                  this);
  if (rv != 0) return Error(fmt::format("failed to create QUIC connection: {}", ngtcp2_strerror(rv)));
  ngtcp2_conn_set_tls_native_handle(conn_, session_);
  ngtcp2_conn_set_keep_alive_timeout(conn_, to_ns(config.transport.keep_alive));
  return ok_status();
}

Status ConnCore::init_server(const SockAddr& local, const SockAddr& remote, const ngtcp2_pkt_hd& hd,
                             const tls::QuicServerConfig& config, const std::string& alpn) {
  local_ = local;
  remote_ = remote;
  verify_client_ = config.verify_client;
  allow_unauthenticated_ = config.allow_unauthenticated;
  if (Status st = init_common(true, config.transport, config.credentials, config.priority, alpn); !st) return st;
  gnutls_certificate_server_set_request(session_, allow_unauthenticated_ ? GNUTLS_CERT_REQUEST : GNUTLS_CERT_REQUIRE);

  ngtcp2_cid scid;
  scid.datalen = kCidLen;
  gnutls_rnd(GNUTLS_RND_NONCE, scid.data, kCidLen);
  ngtcp2_settings settings;
  ngtcp2_transport_params params;
  fill_settings(config.transport, settings, params);
  params.original_dcid = hd.dcid;
  original_dcid_ = hd.dcid;
  ngtcp2_path path{{local_.get(), local_.len}, {remote_.get(), remote_.len}, nullptr};
  ngtcp2_callbacks cb = callbacks(true);
  int rv = ngtcp2_conn_server_new(&conn_, &hd.scid, &scid, &path, hd.version, &cb, &settings, &params, nullptr, this);
  if (rv != 0) return Error(fmt::format("failed to create QUIC connection: {}", ngtcp2_strerror(rv)));
  ngtcp2_conn_set_tls_native_handle(conn_, session_);
  ngtcp2_conn_set_keep_alive_timeout(conn_, to_ns(config.transport.keep_alive));
  return ok_status();
}

std::vector<ngtcp2_cid> ConnCore::scids() const {
  std::vector<ngtcp2_cid> out(ngtcp2_conn_get_num_scid(conn_));
  out.resize(ngtcp2_conn_get_scid(conn_, out.data()));
  return out;
}

int ConnCore::verify_peer(gnutls_session_t session) {
  unsigned count = 0;
  gnutls_certificate_get_peers(session, &count);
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
  peer_refused_ = true;
  if (peer_check_.failure.empty()) peer_check_.failure = "invalid peer certificate";
  return GNUTLS_E_CERTIFICATE_ERROR;
}

// ---------------------------------------------------------------------------------------
// ConnCore: input, timers, close

void ConnCore::on_packet(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts) {
  if (is_closed()) return;
  auto keep = shared_from_this();
  ngtcp2_path path{{local_.get(), local_.len}, {const_cast<sockaddr*>(from.get()), from.len}, nullptr};
  ngtcp2_pkt_info pi{};
  int rv = ngtcp2_conn_read_pkt(conn_, &path, &pi, data, len, ts);
  if (rv != 0) return handle_liberr(rv);
  if (++packets_since_flush_ >= kAckEveryPackets) after_input();
}

void ConnCore::handle_liberr(int rv) {
  if (is_closed()) return;
  CloseInfo info;
  if (rv == NGTCP2_ERR_DRAINING || rv == NGTCP2_ERR_CLOSING) {
    ngtcp2_connection_close_error ccerr;
    ngtcp2_conn_get_connection_close_error(conn_, &ccerr);
    info.code = ccerr.error_code;
    info.reason.assign(reinterpret_cast<const char*>(ccerr.reason ? ccerr.reason : reinterpret_cast<const std::uint8_t*>("")),
                       ccerr.reasonlen);
    if (stateless_reset_) {
      info.kind = CloseInfo::Kind::StatelessReset;
      info.error = Error("connection reset by the peer (it no longer knows the connection)");
    } else if (ccerr.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION) {
      info.kind = CloseInfo::Kind::PeerApplication;
      info.error = Error(fmt::format("connection closed by peer ({})", close_suffix(info.code, info.reason)));
    } else {
      info.kind = CloseInfo::Kind::PeerTransport;
      if (info.code >= 0x100 && info.code < 0x200) {
        info.error = Error(alert_name(static_cast<unsigned>(info.code - 0x100))).context("TLS handshake refused by peer");
      } else if (info.code == 0) {
        info.error = Error(info.reason.empty() ? std::string("connection closed by peer")
                                               : fmt::format("connection closed by peer: {}", info.reason));
      } else {
        info.error = Error(fmt::format("connection closed by peer with transport error 0x{:x}{}", info.code,
                                       info.reason.empty() ? "" : ": " + info.reason));
      }
    }
    return finish(std::move(info));
  }
  if (rv == NGTCP2_ERR_IDLE_CLOSE) {
    info.kind = CloseInfo::Kind::IdleTimeout;
    info.error = Error(fmt::format("connection lost: idle time-out ({} ms without a packet from the peer)",
                                   idle_timeout_.count()));
    return finish(std::move(info));
  }
  if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
    info.kind = CloseInfo::Kind::HandshakeTimeout;
    info.error = Error("connection lost: handshake timed out");
    return finish(std::move(info));
  }
  if (rv == NGTCP2_ERR_DROP_CONN || rv == NGTCP2_ERR_RETRY) {
    info.kind = CloseInfo::Kind::Failure;
    info.error = Error("connection dropped");
    return finish(std::move(info));
  }
  ngtcp2_connection_close_error ccerr;
  info.kind = CloseInfo::Kind::Failure;
  if (peer_refused_ || !handshake_failure_.empty() || rv == NGTCP2_ERR_CRYPTO) {
    std::uint8_t alert = ngtcp2_conn_get_tls_alert(conn_);
    if (peer_refused_)
      info.error = Error(peer_check_.failure).context("TLS handshake failed");
    else if (!handshake_failure_.empty())
      info.error = Error(handshake_failure_).context("TLS handshake failed");
    else
      info.error = Error(alert_name(alert)).context("TLS handshake failed");
    if (!handshake_failure_.empty() && !peer_refused_) alert = 120;  // no_application_protocol
    if (alert == 0) alert = 42;                                      // bad_certificate
    ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, alert, nullptr, 0);
  } else {
    info.error = Error(fmt::format("QUIC protocol failure: {}", ngtcp2_strerror(rv)));
    ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
  }
  if (rv != NGTCP2_ERR_DRAINING) send_close_frame(ccerr);
  finish(std::move(info));
}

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

void ConnCore::finish(CloseInfo info) {
  if (is_closed()) return;
  auto keep = shared_from_this();
  close_info_ = std::move(info);
  const Error& err = close_info_->error;
  timer_.cancel();
  if (pending(connect_op_)) connect_op_->complete(err);
  if (pending(accept_op_)) accept_op_->complete(err);
  for (auto& op : open_ops_) op->complete(err);
  open_ops_.clear();
  for (auto& [id, s] : streams_) {
    if (s->rx_fin && s->rx.empty())
      s->end_read(std::size_t{0});
    else
      s->end_read(err);
    if (pending(s->writer)) s->writer->complete(err);
  }
  ready_readers_.clear();
  streams_.clear();
  incoming_.clear();
  send_queue_.clear();
  for (auto& op : closed_ops_) op->complete(*close_info_);
  closed_ops_.clear();
  ep_->unregister_conn(this);
}

// The deadline moves with nearly every packet; re-arming costs a system call, so the timer
// is only moved earlier. When it fires early, on_timer finds nothing due and re-arms.
void ConnCore::arm_timer() {
  if (is_closed()) return;
  ngtcp2_tstamp exp = ngtcp2_conn_get_expiry(conn_);
  if (exp == UINT64_MAX || exp >= armed_expiry_) return;
  armed_expiry_ = exp;
  std::uint64_t gen = ++timer_gen_;
  timer_.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(exp)));
  timer_.async_wait(asio::bind_executor(strand_, [w = weak_from_this(), gen](const asio::error_code& ec) {
    if (ec) return;
    if (auto c = w.lock()) c->on_timer(gen);
  }));
}

void ConnCore::on_timer(std::uint64_t gen) {
  if (gen != timer_gen_ || is_closed()) return;
  armed_expiry_ = UINT64_MAX;
  ngtcp2_tstamp now = now_ts();
  if (ngtcp2_conn_get_expiry(conn_) <= now) {
    int rv = ngtcp2_conn_handle_expiry(conn_, now);
    if (rv != 0) return handle_liberr(rv);
    after_input();
  } else {
    arm_timer();
  }
}

// ---------------------------------------------------------------------------------------
// ConnCore: the deferred work of callbacks, and the one place packets are written

void ConnCore::discard_unread(StreamCore& s) {
  std::size_t unread = s.rx.size();
  s.rx.clear();
  give_back_rx(s, unread);
}

void ConnCore::give_back_rx(StreamCore& s, std::uint64_t bytes) {
  s.rx_consumed += bytes;
  s.credit_pending += bytes;
  conn_credit_pending_ += bytes;
  if (!s.credit_queued) {
    s.credit_queued = true;
    credit_streams_.push_back(find_stream(s.id));
  }
}

void ConnCore::process_pending() {
  if (is_closed()) return;
  auto keep = shared_from_this();
  packets_since_flush_ = 0;

  if (handshake_done_ && server_ && !accepted_queued_) {
    accepted_queued_ = true;
    ep_->on_accepted(shared_from_this());
  }
  if (handshake_confirmed_ && !server_ && pending(connect_op_)) {
    auto op = std::move(connect_op_);
    op->complete(shared_from_this());
  }

  for (auto& s : credit_streams_) {
    if (!s) continue;
    s->credit_queued = false;
    if (s->credit_pending && !s->closed) ngtcp2_conn_extend_max_stream_offset(conn_, s->id, s->credit_pending);
    s->credit_pending = 0;
  }
  credit_streams_.clear();
  if (conn_credit_pending_) {
    ngtcp2_conn_extend_max_offset(conn_, conn_credit_pending_);
    conn_credit_pending_ = 0;
  }
  if (bidi_credit_pending_) ngtcp2_conn_extend_max_streams_bidi(conn_, bidi_credit_pending_);
  if (uni_credit_pending_) ngtcp2_conn_extend_max_streams_uni(conn_, uni_credit_pending_);
  bidi_credit_pending_ = uni_credit_pending_ = 0;

  for (auto id : std::exchange(refuse_uni_, {})) {
    if (auto s = find_stream(id)) {
      s->rx_stopped = true;
      ngtcp2_conn_shutdown_stream_read(conn_, id, 0);
    }
  }
  for (auto& s : std::exchange(ready_readers_, {})) {
    s->reader_queued = false;
    if (s->reader_filled > 0) s->end_read(std::size_t{0});
  }
  for (auto& s : std::exchange(wake_writers_, {})) take_writer_data(*s);
  for (auto& s : std::exchange(unblocked_, {})) enqueue_send(s);
  for (auto id : std::exchange(closed_streams_, {})) streams_.erase(id);

  if (pending(accept_op_) && !incoming_.empty()) {
    auto s = std::move(incoming_.front());
    incoming_.pop_front();
    auto op = std::move(accept_op_);
    op->complete(std::move(s));
  }
  if (open_ready_ || !open_ops_.empty()) {
    open_ready_ = false;
    while (!open_ops_.empty()) {
      if (open_ops_.front()->done()) {
        open_ops_.pop_front();
        continue;
      }
      std::int64_t id;
      int rv = ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr);
      if (rv != 0) break;  // no credit yet
      auto s = std::make_shared<StreamCore>(id, true);
      s->handle_alive = true;
      streams_[id] = s;
      auto op = std::move(open_ops_.front());
      open_ops_.pop_front();
      op->complete(std::move(s));
    }
  }
}

void ConnCore::schedule_flush() {
  if (flush_posted_ || is_closed()) return;
  flush_posted_ = true;
  asio::post(strand_, [self = shared_from_this()] {
    self->flush_posted_ = false;
    self->after_input();
  });
}

void ConnCore::flush() {
  if (is_closed()) return;
  auto keep = shared_from_this();
  if (ep_->send_blocked()) {
    ep_->want_write(shared_from_this());
    return;
  }
  // A few bursts per call; the timer (pacing, loss recovery) or the next ACK continues.
  for (int round = 0; round < 16 && !is_closed(); ++round) {
    ngtcp2_tstamp ts = now_ts();
    bool more = write_batch(ts);
    if (is_closed()) return;
    ngtcp2_conn_update_pkt_tx_time(conn_, ts);
    // A burst that ended on a full socket was queued: go on once the socket drains,
    // rather than when the next timer or packet happens to come.
    if (ep_->send_blocked()) {
      ep_->want_write(shared_from_this());
      break;
    }
    if (!more) break;
    if (round == 15) schedule_flush();
  }
  arm_timer();
}

// Builds one burst of packets (at most the send quantum and one segmented send) and sends
// it. Returns true when it stopped only because the burst was full.
bool ConnCore::write_batch(ngtcp2_tstamp ts) {
  std::uint8_t* buf = ep_->tx_buf();
  const std::size_t max_pkt = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
  const std::size_t quantum = std::clamp<std::size_t>(ngtcp2_conn_get_send_quantum(conn_), max_pkt, udp::kMaxSendBytes);
  std::size_t used = 0, seg = 0, nseg = 0;
  bool streams_stalled = false;  // connection-level flow control or congestion: control frames only
  bool full = false;
  ngtcp2_path_storage_zero(&ps_);
  ngtcp2_pkt_info pi{};

  auto send_out = [&](std::size_t bytes) -> bool {
    if (bytes == 0) return true;
    SockAddr to = SockAddr::from(ps_.path.remote.addr, ps_.path.remote.addrlen);
    return ep_->send(to, buf, bytes, seg);
  };

  for (;;) {
    if (used + max_pkt > quantum || nseg >= udp::kMaxSegments) {
      full = true;
      break;
    }
    std::shared_ptr<StreamCore> s;
    if (!streams_stalled) {
      while (!send_queue_.empty() && !send_queue_.front()->has_unsent()) {
        send_queue_.front()->in_send_queue = false;
        send_queue_.pop_front();
      }
      if (!send_queue_.empty()) s = send_queue_.front();
    }
    ngtcp2_vec vec[4];
    std::size_t nv = 0, bytes = 0;
    std::uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    std::int64_t sid = -1;
    if (s) {
      sid = s->id;
      nv = s->tx.vecs(static_cast<std::size_t>(s->tx_sent - s->tx_acked), vec, 4, &bytes);
      if (s->fin_requested && s->tx_sent + bytes == s->tx_end()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
    }
    ngtcp2_ssize ndatalen = -1;
    ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, &ps_.path, &pi, buf + used, max_pkt, &ndatalen, flags, sid,
                                               nv ? vec : nullptr, nv, ts);
    auto account = [&] {
      if (!s || ndatalen < 0) return;
      s->tx_sent += static_cast<std::uint64_t>(ndatalen);
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && s->tx_sent == s->tx_end()) s->fin_sent = true;
      // Round robin: a stream with more to send goes behind the others.
      send_queue_.pop_front();
      if (s->has_unsent())
        send_queue_.push_back(s);
      else
        s->in_send_queue = false;
    };
    if (n < 0) {
      if (n == NGTCP2_ERR_WRITE_MORE) {
        account();
        continue;
      }
      if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED) {
        s->flow_blocked = true;
        s->in_send_queue = false;
        send_queue_.pop_front();
        continue;
      }
      if (n == NGTCP2_ERR_STREAM_SHUT_WR || n == NGTCP2_ERR_STREAM_NOT_FOUND) {
        // Not our doing: the peer sent STOP_SENDING and ngtcp2 reset the stream.
        if (!s->tx_reset) {
          s->write_shut = true;
          s->end_write(stream_error(*s, true));
        }
        s->in_send_queue = false;
        send_queue_.pop_front();
        continue;
      }
      send_out(used);
      handle_liberr(static_cast<int>(n));
      return false;
    }
    account();
    if (n == 0) {
      if (s) {
        // Nothing fits for streams now; still finish the packet with what else is due.
        streams_stalled = true;
        continue;
      }
      break;
    }
    std::size_t pkt = static_cast<std::size_t>(n);
    if (nseg > 0 && pkt > seg) {
      // A bigger packet (a path MTU probe) cannot follow smaller segments in one send.
      if (!send_out(used)) {
        std::memmove(buf, buf + used, pkt);
        seg = pkt;
        send_out(pkt);
        return false;
      }
      std::memmove(buf, buf + used, pkt);
      used = 0;
      nseg = 0;
    }
    if (nseg == 0) seg = pkt;
    used += pkt;
    ++nseg;
    if (pkt < seg) {
      if (!send_out(used)) return false;
      used = nseg = 0;
    }
  }
  if (!send_out(used)) return false;
  return full;
}

// ---------------------------------------------------------------------------------------
// ConnCore: operations

void ConnCore::start_connect(OpPtr<std::shared_ptr<ConnCore>> op) {
  // A connect given up by its caller must not leave a connection behind.
  op->on_cancel = [w = weak_from_this(), raw = op.get()] {
    auto c = w.lock();
    if (!c || c->connect_op_.get() != raw) return;
    auto mine = std::move(c->connect_op_);
    mine->complete(Error("operation cancelled"));
    c->close_local(0, "connect cancelled");
  };
  connect_op_ = std::move(op);
  flush();
}

void ConnCore::open_stream(OpPtr<std::shared_ptr<StreamCore>> op) {
  if (is_closed()) return op->complete(close_info_->error);
  open_ops_.push_back(std::move(op));
  process_pending();
  flush();  // a STREAMS_BLOCKED frame may be due
}

void ConnCore::accept_stream(OpPtr<std::shared_ptr<StreamCore>> op) {
  if (is_closed()) return op->complete(close_info_->error);
  if (pending(accept_op_)) return op->complete(Error("another stream accept is pending"));
  accept_op_ = std::move(op);
  process_pending();
}

void ConnCore::wait_closed(OpPtr<CloseInfo> op) {
  if (is_closed()) return op->complete(*close_info_);
  std::erase_if(closed_ops_, [](auto& o) { return o->done(); });
  closed_ops_.push_back(std::move(op));
}

Error ConnCore::stream_error(const StreamCore& s, bool for_write) const {
  if (is_closed()) return close_info_->error;
  if (for_write) {
    if (s.peer_stop) return Error(fmt::format("stream {} stopped by peer (code {})", s.id, *s.peer_stop));
    if (s.write_shut) return Error(fmt::format("stream {} stopped by peer", s.id));
    if (s.tx_reset) return Error(fmt::format("stream {} was reset", s.id));
    if (s.fin_requested) return Error(fmt::format("stream {} already finished", s.id));
    return Error(fmt::format("stream {} closed", s.id));
  }
  if (s.rx_reset) return Error(fmt::format("stream {} reset by peer (code {})", s.id, *s.rx_reset));
  if (s.rx_stopped) return Error(fmt::format("stream {} receive side stopped", s.id));
  return Error(fmt::format("stream {} closed", s.id));
}

void ConnCore::stream_read(const std::shared_ptr<StreamCore>& s, std::span<std::uint8_t> buf, OpPtr<std::size_t> op) {
  if (!s->rx.empty() && !s->rx_reset && !s->rx_stopped) {
    std::size_t n = s->rx.pop(buf.data(), buf.size());
    give_back_rx(*s, n);
    op->complete(n);
    schedule_flush();
    return;
  }
  if (s->rx_fin && !s->rx_reset && !s->rx_stopped) return op->complete(std::size_t{0});
  if (is_closed() || s->rx_reset || s->rx_stopped || s->closed) return op->complete(stream_error(*s, false));
  if (buf.empty()) return op->complete(std::size_t{0});
  if (pending(s->reader)) return op->complete(Error("another read is pending on the stream"));
  // Bytes already copied into the buffer are delivered even if the read is cancelled.
  op->on_cancel = [w = std::weak_ptr<StreamCore>(s), raw = op.get()] {
    if (auto st = w.lock(); st && st->reader.get() == raw && st->reader_filled > 0) st->end_read(std::size_t{0});
  };
  s->reader = std::move(op);
  s->reader_buf = buf;
  s->reader_filled = 0;
}

void ConnCore::enqueue_send(const std::shared_ptr<StreamCore>& s) {
  if (s->in_send_queue || s->flow_blocked || !s->has_unsent() || s->tx_reset || s->closed) return;
  s->in_send_queue = true;
  send_queue_.push_back(s);
  schedule_flush();
}

void ConnCore::take_writer_data(StreamCore& s) {
  if (!pending(s.writer)) return;
  std::size_t room = s.tx.size() < send_window_ ? static_cast<std::size_t>(send_window_ - s.tx.size()) : 0;
  std::size_t n = std::min(room, s.writer_rest.size());
  if (n > 0) {
    s.tx.push(s.writer_rest.data(), n);
    s.writer_rest = s.writer_rest.subspan(n);
    enqueue_send(find_stream(s.id));
  }
  if (s.writer_rest.empty()) {
    auto op = std::move(s.writer);
    op->complete(Unit{});
  }
}

void ConnCore::stream_write(const std::shared_ptr<StreamCore>& s, std::span<const std::uint8_t> data, OpPtr<Unit> op) {
  if (is_closed() || s->closed || s->tx_reset || s->peer_stop || s->write_shut || s->fin_requested)
    return op->complete(stream_error(*s, true));
  if (pending(s->writer)) return op->complete(Error("another write is pending on the stream"));
  s->writer = std::move(op);
  s->writer_rest = data;
  take_writer_data(*s);
}

void ConnCore::stream_finish(const std::shared_ptr<StreamCore>& s, OpPtr<Unit> op) {
  if (s->fin_requested && !s->tx_reset && !is_closed()) return op->complete(Unit{});
  // A peer that stopped reading after acknowledging every byte written holds all of it:
  // the end of stream it spared us loses nothing. (Before its stop arrives, the finish
  // succeeds anyway; the outcome must not hang on which comes first.)
  if (!is_closed() && !s->tx_reset && (s->peer_stop || s->write_shut) && s->tx.empty() && !pending(s->writer)) {
    s->fin_requested = true;
    return op->complete(Unit{});
  }
  if (is_closed() || s->closed || s->tx_reset || s->peer_stop || s->write_shut)
    return op->complete(stream_error(*s, true));
  s->fin_requested = true;
  enqueue_send(s);
  op->complete(Unit{});
}

void ConnCore::stream_reset(const std::shared_ptr<StreamCore>& s, std::uint64_t code) {
  if (is_closed() || s->closed || s->tx_reset) return;
  s->tx_reset = true;
  s->end_write(stream_error(*s, true));
  ngtcp2_conn_shutdown_stream_write(conn_, s->id, code);
  process_pending();
  schedule_flush();
}

void ConnCore::stream_stop(const std::shared_ptr<StreamCore>& s, std::uint64_t code) {
  if (is_closed() || s->closed || s->rx_stopped || s->rx_reset) return;
  s->rx_stopped = true;
  discard_unread(*s);
  s->end_read(stream_error(*s, false));
  if (!s->rx_fin) ngtcp2_conn_shutdown_stream_read(conn_, s->id, code);
  process_pending();
  schedule_flush();
}

void ConnCore::release_stream(const std::shared_ptr<StreamCore>& s) {
  s->handle_alive = false;
  if (is_closed() || s->closed) return;
  // An abandoned stream must end on the wire too, or the peer waits on it for ever.
  if (!s->fin_requested && !s->tx_reset) stream_reset(s, 0);
  if (!s->rx_fin && !s->rx_reset && !s->rx_stopped) {
    stream_stop(s, 0);
  } else if (!s->rx.empty()) {
    discard_unread(*s);
    schedule_flush();
  }
}

}  // namespace detail

// ---------------------------------------------------------------------------------------
// Handles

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
    conn->stream_write(s, data, std::move(op));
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
