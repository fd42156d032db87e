// The endpoint: the socket's receive loop, routing by connection ID, and its send queue.

#include "quic/detail/endpoint_core.hpp"

#include "quic/detail/close_reason.hpp"
#include "quic/detail/connection_core.hpp"

#include <asio/bind_executor.hpp>
#include <asio/dispatch.hpp>
#include <asio/post.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace orvexa::quic::detail {

namespace {

constexpr std::size_t kRecvSlots = 32;
constexpr std::size_t kRecvSlotBytes = 65'536;
// Sixteen of the largest sends may wait for the kernel.
constexpr std::size_t kSendQueueBytes = 16 * SendQueue::kRegion;

}  // namespace

EndpointCore::EndpointCore(asio::ip::udp::socket socket, EndpointOptions opts,
                           std::optional<tls::QuicServerConfig> server)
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
  send_caps_ = caps_;
  const udp::NativeSocket fd = socket_.native_handle();
  tx_ = std::make_unique<SendQueue>(
      kSendQueueBytes,
      [this, fd](const SockAddr& to, const std::uint8_t* data, std::size_t len, std::size_t segment) {
        long r = udp::send_segments(fd, send_caps_, to.get(), to.len, data, len, segment);
        gso_ = send_caps_.gso;
        return r;
      },
      [fd](int ms) { udp::wait_writable(fd, ms); },
      // On the queue's thread, which ends before this object does.
      [this] {
        asio::post(strand_, [weak = weak_from_this()] {
          if (auto self = weak.lock(); self && !self->closed_) self->on_writable();
        });
      });
}

void EndpointCore::start() {
  asio::dispatch(strand_, [self = shared_from_this()] { self->wait_readable(); });
}

void EndpointCore::connect(asio::ip::udp::endpoint remote, std::string server_name, tls::QuicClientConfig config,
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

void EndpointCore::accept(OpPtr<std::shared_ptr<ConnCore>> op) {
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

void EndpointCore::on_accepted(std::shared_ptr<ConnCore> c) {
  if (pending(accept_op_)) {
    auto op = std::move(accept_op_);
    op->complete(std::move(c));
  } else {
    accept_queue_.push_back(std::move(c));
  }
}

// Each connection once (it is listed under each of its IDs), taken apart from the map so
// that a connection ending while the caller walks them cannot disturb the walk.
std::vector<std::shared_ptr<ConnCore>> EndpointCore::connections() const {
  std::vector<std::shared_ptr<ConnCore>> conns;
  for (const auto& [cid, c] : by_cid_) conns.push_back(c);
  std::sort(conns.begin(), conns.end());
  conns.erase(std::unique(conns.begin(), conns.end()), conns.end());
  return conns;
}

void EndpointCore::close(std::uint64_t code, std::string reason) {
  if (closed_) return;
  closed_ = true;
  close_text_ = fmt::format("endpoint closed ({})", close_suffix(code, reason));
  for (auto& c : connections()) c->close_local(code, reason, "endpoint closed");
  by_cid_.clear();
  accept_queue_.clear();
  if (pending(accept_op_)) accept_op_->complete(Error(close_text_));
  // The close frames are in the queue: it sends them before it stops.
  tx_->stop();
  want_write_.clear();
  asio::error_code ec;
  socket_.close(ec);
}

void EndpointCore::register_cid(const ngtcp2_cid& cid, const std::shared_ptr<ConnCore>& c) {
  if (!closed_) by_cid_[key(cid.data, cid.datalen)] = c;
}

void EndpointCore::unregister_cid(const ngtcp2_cid& cid) { by_cid_.erase(key(cid.data, cid.datalen)); }

void EndpointCore::register_conn(const std::shared_ptr<ConnCore>& c) {
  for (auto& cid : c->scids()) register_cid(cid, c);
  if (c->original_dcid()) register_cid(*c->original_dcid(), c);
}

void EndpointCore::unregister_conn(ConnCore* c) {
  for (auto it = by_cid_.begin(); it != by_cid_.end();) {
    if (it->second.get() == c)
      it = by_cid_.erase(it);
    else
      ++it;
  }
  std::erase_if(accept_queue_, [c](auto& q) { return q.get() == c; });
}

void EndpointCore::want_write(std::shared_ptr<ConnCore> c) {
  if (std::find(want_write_.begin(), want_write_.end(), c) == want_write_.end()) want_write_.push_back(std::move(c));
}

void EndpointCore::on_writable() {
  auto conns = std::move(want_write_);
  want_write_.clear();
  for (auto& c : conns) c->flush();
}

void EndpointCore::wait_readable() {
  if (closed_) return;
  socket_.async_wait(asio::ip::udp::socket::wait_read,
                     asio::bind_executor(strand_, [self = shared_from_this()](const asio::error_code& ec) {
                       if (ec || self->closed_) return;
                       self->drain(Turn::AfterWake);
                     }));
}

void EndpointCore::drain(Turn turn) {
  // Read until the socket is empty (the reactor reports edges), one batch per turn on the
  // strand: what a batch completes (a stream read waiting for these bytes) runs before the
  // next batch, and has its next read waiting when more bytes come, so they land in place
  // instead of going through the stream's buffer.
  for (std::size_t i = 0; i < kRecvSlots; ++i) {
    slots_[i].data = rx_storage_.data() + i * kRecvSlotBytes;
    slots_[i].capacity = kRecvSlotBytes;
  }
  int n = udp::recv_batch(socket_.native_handle(), caps_, slots_);
  // While refusals are reported, a receive fails once for each, and a wake-up without
  // datagrams may be a report whose error a send already took: the reports are read then.
  if (refusal_watchers_ > 0 && (n < 0 || (n == 0 && turn == Turn::AfterWake))) take_refusals();
  // Datagrams queued behind a failed receive are read at once: no new wake-up announces them.
  if (n < 0) n = udp::recv_batch(socket_.native_handle(), caps_, slots_);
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
  finish_batch();
  asio::post(strand_, [self = shared_from_this()] {
    if (!self->closed_) self->drain(Turn::AfterBatch);
  });
}

void EndpointCore::watch_refusals() {
  if (refusal_watchers_++ == 0 && !closed_) {
    udp::set_refusal_reports(socket_.native_handle(), local_.address().is_v6(), udp::RefusalReports::On);
  }
}

void EndpointCore::unwatch_refusals() {
  if (--refusal_watchers_ == 0 && !closed_) {
    udp::set_refusal_reports(socket_.native_handle(), local_.address().is_v6(), udp::RefusalReports::Off);
  }
}

void EndpointCore::take_refusals() {
  std::array<udp::Refused, 16> refused;
  const std::size_t n = udp::take_refusals(socket_.native_handle(), refused);
  for (std::size_t i = 0; i < n; ++i) {
    const auto to = SockAddr::from(reinterpret_cast<const sockaddr*>(&refused[i].to), refused[i].tolen).endpoint();
    for (auto& c : connections())
      if (c->remote().endpoint() == to) c->on_refused();
  }
}

void EndpointCore::finish_batch() {
  auto touched = std::move(touched_);
  touched_.clear();
  for (auto& c : touched) c->after_input();
}

void EndpointCore::datagram(const SockAddr& from, const std::uint8_t* data, std::size_t len, ngtcp2_tstamp ts) {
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

}  // namespace orvexa::quic::detail
