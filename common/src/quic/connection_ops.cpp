// The operations the public handles park on a connection and its streams.

#include "quic/detail/connection_core.hpp"

#include "quic/detail/endpoint_core.hpp"

#include <fmt/format.h>

namespace orvexa::quic::detail {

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
  watching_refusals_ = true;
  ep_->watch_refusals();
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

void ConnCore::stream_write(const std::shared_ptr<StreamCore>& s, std::span<const std::uint8_t> data,
                            std::shared_ptr<const void> owner, OpPtr<Unit> op) {
  if (is_closed() || s->closed || s->tx_reset || s->peer_stop || s->write_shut || s->fin_requested)
    return op->complete(stream_error(*s, true));
  if (pending(s->writer)) return op->complete(Error("another write is pending on the stream"));
  // A cancelled write must not keep the rest of a lent buffer.
  op->on_cancel = [w = std::weak_ptr<StreamCore>(s), raw = op.get()] {
    if (auto st = w.lock(); st && st->writer.get() == raw) {
      st->writer_rest = {};
      st->writer_owner.reset();
    }
  };
  s->writer = std::move(op);
  s->writer_rest = data;
  s->writer_owner = std::move(owner);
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
  // What ngtcp2 never saw goes now; what it sent it may point at until the stream closes.
  s->tx.truncate(static_cast<std::size_t>(s->tx_sent - s->tx_acked));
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

}  // namespace orvexa::quic::detail
