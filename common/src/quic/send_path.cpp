// The send path: the one place packets are written, and how stream data gets queued for it.

#include "quic/detail/connection_core.hpp"
#include "quic/detail/endpoint_core.hpp"
#include "quic/udp_io.hpp"

#include <asio/bind_executor.hpp>
#include <asio/post.hpp>

#include <algorithm>

namespace orvexa::quic::detail {

void ConnCore::schedule_flush() {
  if (flush_posted_ || is_closed()) return;
  flush_posted_ = true;
  asio::post(strand_, [self = shared_from_this()] {
    self->flush_posted_ = false;
    self->after_input();
  });
}

namespace {

// The controller's pacing rate in bytes per nanosecond; ngtcp2 derives one from the
// congestion window for a controller that sets none.
double pacing_rate(const ngtcp2_conn_stat& st) {
  if (st.pacing_rate > 0) return st.pacing_rate;
  if (st.smoothed_rtt == 0) return 0;
  return static_cast<double>(st.cwnd) / static_cast<double>(st.smoothed_rtt) * 1.25;
}

}  // namespace

void ConnCore::flush() {
  if (is_closed()) return;
  auto keep = shared_from_this();
  if (ep_->send_blocked()) {
    ep_->want_write(shared_from_this());
    return;
  }
  // A few bursts per call; the pacer's timer, the congestion controller's (loss recovery)
  // or the next ACK continues.
  for (int round = 0; round < 16 && !is_closed(); ++round) {
    ngtcp2_tstamp ts = now_ts();
    if (pacer_.ready_at() > ts) {
      wait_for_pacer();
      break;
    }
    const std::size_t quantum = send_quantum();
    const std::uint64_t in_flight_before = conn_stat().bytes_in_flight;
    const bool more = write_batch(ts, quantum);
    if (is_closed()) return;
    ngtcp2_conn_update_pkt_tx_time(conn_, ts);
    // Only what the congestion controller counts is paced: acknowledgements add nothing to
    // the wait, whatever rate the acknowledging side's own few bytes give it.
    const ngtcp2_conn_stat st = conn_stat();
    const std::uint64_t paced = st.bytes_in_flight > in_flight_before ? st.bytes_in_flight - in_flight_before : 0;
    pacer_.sent(paced, pacing_rate(st), quantum, ts, st.smoothed_rtt);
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

void ConnCore::wait_for_pacer() {
  if (pace_armed_) return;
  pace_armed_ = true;
  pace_timer_.expires_at(std::chrono::steady_clock::time_point(std::chrono::nanoseconds(pacer_.ready_at())));
  pace_timer_.async_wait(asio::bind_executor(strand_, [w = weak_from_this()](const asio::error_code& ec) {
    if (ec) return;
    if (auto c = w.lock()) {
      c->pace_armed_ = false;
      c->flush();
    }
  }));
}

std::size_t ConnCore::send_quantum() const {
  const std::size_t max_pkt = ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_);
  return std::clamp<std::size_t>(ngtcp2_conn_get_send_quantum(conn_), max_pkt, udp::kMaxSendBytes);
}

ngtcp2_conn_stat ConnCore::conn_stat() const {
  ngtcp2_conn_stat st;
  ngtcp2_conn_get_conn_stat(conn_, &st);
  return st;
}

// Builds one burst of packets (at most `quantum` bytes and one segmented send) in a
// region of the endpoint's send queue and queues it. Returns true when it stopped only
// because the burst was full.
bool ConnCore::write_batch(ngtcp2_tstamp ts, std::size_t quantum) {
  std::uint8_t* region = ep_->tx_reserve();
  if (!region) return false;  // the caller sees the queue full and waits for room
  // Room for the largest packet we may send, not only for those the path is known to carry:
  // ngtcp2 writes a path MTU probe only where it fits, and the path's size grows only by
  // probes.
  const std::size_t max_pkt =
      std::max(ngtcp2_conn_get_path_max_tx_udp_payload_size(conn_), ngtcp2_conn_get_max_tx_udp_payload_size(conn_));
  // The packets of one send follow each other in the region: the current one starts at
  // `run` and holds `used` bytes of `nseg` packets of `seg` bytes.
  std::size_t run = 0, used = 0, seg = 0, nseg = 0;
  bool streams_stalled = false;  // connection-level flow control or congestion: control frames only
  bool full = false;
  ngtcp2_path_storage_zero(&ps_);
  ngtcp2_pkt_info pi{};

  auto send_out = [&] {
    if (used == 0) return;
    SockAddr to = SockAddr::from(ps_.path.remote.addr, ps_.path.remote.addrlen);
    ep_->tx_send(to, region + run, used, seg);
    run += used;
    used = nseg = 0;
  };

  for (;;) {
    if (used + max_pkt > quantum || nseg >= udp::kMaxSegments || run + used + max_pkt > SendQueue::kRegion) {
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
    ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, &ps_.path, &pi, region + run + used, max_pkt, &ndatalen,
                                               flags, sid, nv ? vec : nullptr, nv, ts);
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
      send_out();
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
    // A bigger packet (a path MTU probe) cannot follow smaller segments in one send: it
    // starts the next.
    if (nseg > 0 && pkt > seg) send_out();
    if (nseg == 0) seg = pkt;
    used += pkt;
    ++nseg;
    if (pkt < seg) send_out();
  }
  send_out();
  return full;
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
    if (s.writer_owner)
      s.tx.push_shared(s.writer_owner, s.writer_rest.data(), n);
    else
      s.tx.push(s.writer_rest.data(), n);
    s.writer_rest = s.writer_rest.subspan(n);
    enqueue_send(find_stream(s.id));
  }
  if (s.writer_rest.empty()) s.end_write(Unit{});
}

}  // namespace orvexa::quic::detail
